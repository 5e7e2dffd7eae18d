#include "orvctl/base/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/core.h>
#include <sys/stat.h>

#include "orvctl/base/unique_fd.h"

namespace orvctl::base {

namespace fs = std::filesystem;

namespace {

bool isDirectory(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes all of `content` to `fd`, retrying after signals; returns 0 or the errno value.
int writeAll(int fd, std::string_view content) {
  size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    written += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

std::string ErrnoText(int error) {
  std::string text = std::error_code(error, std::generic_category()).message();
  // The C library capitalises its texts; a reason reads as the tail of a sentence.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error SystemError(std::string_view operation, const fs::path& path, int error) {
  return Error(fmt::format("{} {}: {}", operation, path.string(), ErrnoText(error)));
}

std::string_view BaseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsHomePath(std::string_view text) { return text == "~" || text.starts_with("~/"); }

fs::path ExpandHome(std::string_view home, std::string_view text) {
  return fs::path(home) / text.substr(std::min<size_t>(text.size(), 2));
}

Result<BoundedFile> ReadBoundedFile(const fs::path& path, std::size_t max_size) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT) return BoundedFile{.missing = true};
    return Fail(SystemError("open", path, errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Fail(SystemError("stat", path, errno));
  // A directory is read like a file, so that it fails with the reason the system gives.
  bool regular = S_ISREG(info.st_mode);
  if (!regular && !S_ISDIR(info.st_mode)) {
    return Fail(fmt::format("read {}: not a regular file", path.string()));
  }
  if (regular && static_cast<std::uintmax_t>(info.st_size) > max_size) {
    return BoundedFile{.too_large = true};
  }
  // Sized by fstat, one byte more to meet the end of the file; the loop still ends at the end
  // of the file, whatever the size said, and the bound holds for a file that grows meanwhile.
  const std::size_t expected = regular ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
  BoundedFile file;
  std::string& data = file.content;
  while (true) {
    std::size_t used = data.size();
    std::size_t asked = used < expected ? expected - used : 65536;
    data.resize(used + asked);
    ssize_t n = ::read(fd.get(), data.data() + used, asked);
    data.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(SystemError("read", path, errno));
    if (n == 0) break;
    if (data.size() > max_size) return BoundedFile{.too_large = true};
    // A regular file gives less than was asked only at its end: no further read to see that.
    if (regular && static_cast<std::size_t>(n) < asked) break;
  }
  return file;
}

// std::filesystem::create_directories creates with 0777; the callers want 0755.
Status MakeDirectories(const fs::path& dir) {
  if (isDirectory(dir)) return Ok();
  fs::path parent = dir.parent_path();
  if (dir.has_relative_path() && parent != dir && !parent.empty()) {
    if (auto made = MakeDirectories(parent); !made) return made;
  }
  if (::mkdir(dir.c_str(), 0755) == 0) return Ok();
  int error = errno;
  // A trailing separator or a concurrent creation: what counts is that a directory is there.
  if (error == EEXIST && isDirectory(dir)) return Ok();
  if (error == EEXIST) error = ENOTDIR;
  return Fail(SystemError("mkdir", dir, error));
}

Status WriteFile(const fs::path& file, std::string_view content) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return Fail(SystemError("open", file, errno));
  if (int error = writeAll(fd.get(), content); error != 0) {
    return Fail(SystemError("write", file, error));
  }
  if (int error = fd.Close(); error != 0) return Fail(SystemError("close", file, error));
  return Ok();
}

Status WriteFileAtomically(const fs::path& path, std::string_view content) {
  fs::path dir = path.parent_path();
  std::string pattern =
      ((dir.empty() ? fs::path(".") : dir) / (path.filename().string() + ".tmp-XXXXXX")).string();
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) return Fail(SystemError("open", pattern, errno));
  auto fail = [&](std::string_view op, int error) {
    fd.Reset();
    ::unlink(pattern.c_str());
    return Fail(SystemError(op, pattern, error));
  };
  if (::fchmod(fd.get(), 0600) != 0) return fail("chmod", errno);
  if (int error = writeAll(fd.get(), content); error != 0) return fail("write", error);
  if (::fsync(fd.get()) != 0) return fail("sync", errno);
  if (int error = fd.Close(); error != 0) return fail("close", error);
  if (::rename(pattern.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(pattern.c_str());
    return Fail(Error(fmt::format("rename {} {}: {}", pattern, path.string(), ErrnoText(error))));
  }
  // Make the rename itself durable; a failure here loses nothing that is not already on disk.
  UniqueFd dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.valid()) ::fsync(dir_fd.get());
  return Ok();
}

}  // namespace orvctl::base
