#include "orvctl/http/body_readers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/core.h>
#include <sys/stat.h>

#include "orvctl/base/files.h"

namespace orvctl::http {

Result<std::size_t> StringReader::Read(std::span<char> buffer) {
  std::size_t count = std::min(buffer.size(), text_.size() - offset_);
  std::memcpy(buffer.data(), text_.data() + offset_, count);
  offset_ += count;
  return count;
}

FileReader::FileReader(std::filesystem::path path) : path_(std::move(path)) {}

Status FileReader::Open() {
  if (fd_.valid()) return Ok();
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting forever; such files are
  // refused below, and regular files read the same either way.
  base::UniqueFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return Fail(base::SystemError("open", path_, errno));
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Fail(base::SystemError("stat", path_, errno));
  // A directory fails at its first read; FIFOs, sockets and devices have no size to send.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return Fail(fmt::format("open {}: not a regular file", path_.string()));
  }
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  fd_ = std::move(fd);
  size_ = static_cast<std::int64_t>(info.st_size);
  return Ok();
}

Result<std::size_t> FileReader::Read(std::span<char> buffer) {
  if (auto opened = Open(); !opened) return Fail(opened.error());
  if (buffer.empty()) return std::size_t{0};
  while (true) {
    ssize_t n = read(fd_.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(base::SystemError("read", path_, errno));
    read_ += n;
    // A file cut while it is sent must fail the body: sent short, it would look complete.
    if (n == 0 && read_ < size_) {
      return Fail(fmt::format("read {}: the file ended after {} of its {} bytes", path_.string(),
                              read_, size_));
    }
    return static_cast<std::size_t>(n);
  }
}

}  // namespace orvctl::http
