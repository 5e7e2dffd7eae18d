/*
 * Streams a local file and holds it to the size it had when it was opened. Open checks the file
 * type and records the size, then Read counts the delivered bytes against it. A file that shrinks
 * or grows in between ends in an error instead of a body of the wrong length.
 */
#include "orvctl/jobs/binary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/core.h>
#include <sys/stat.h>

#include "orvctl/base/files.h"

namespace orvctl::jobs {

namespace {

Error notCopied(std::uint64_t copied, std::uint64_t size) {
  return Error(fmt::format(
      "file was not copied into the multipart correctly, only {} of {} have been copied", copied,
      size));
}

}  // namespace

Result<std::shared_ptr<BinaryFile>> BinaryFile::Open(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open of a FIFO without writer from waiting forever; regular files
  // ignore it.
  base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return Fail(base::SystemError("open", path, errno));
  // The type and size come from the open descriptor, not from the path, so they describe the very
  // file that is read later.
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return Fail(base::SystemError("stat", path, errno));
  if (!S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) return Fail(fmt::format("read {}: is a directory", path.string()));
    return Fail(fmt::format("open {}: not a regular file", path.string()));
  }
  // The constructor is private, which rules out std::make_shared.
  return std::shared_ptr<BinaryFile>(
      new BinaryFile(path, std::move(fd), static_cast<std::uint64_t>(info.st_size)));
}

Result<std::size_t> BinaryFile::readSome(std::span<char> buffer) {
  while (true) {
    ssize_t n = read(fd_.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return Fail(base::SystemError("read", path_, errno));
  }
}

Result<std::size_t> BinaryFile::Read(std::span<char> buffer) {
  // A read of zero bytes would return 0 and be mistaken below for a file that ended too soon.
  if (buffer.empty()) return std::size_t{0};
  if (copied_ == size_) {
    // The file must end here, or the body would run past its announced length.
    char probe = 0;
    auto extra = readSome(std::span<char>(&probe, 1));
    if (!extra) return Fail(extra.error());
    if (*extra == 0) return std::size_t{0};
    // With a size of 4 and one more byte found, the message says 5 of 4.
    return Fail(notCopied(copied_ + *extra, size_));
  }
  std::uint64_t left = size_ - copied_;
  if (buffer.size() > left) buffer = buffer.first(static_cast<std::size_t>(left));
  auto n = readSome(buffer);
  if (!n) return Fail(n.error());
  if (*n == 0) {
    return Fail(notCopied(copied_, size_));
  }
  copied_ += *n;
  return *n;
}

}  // namespace orvctl::jobs
