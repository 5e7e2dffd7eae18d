#include "orvctl/base/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/core.h>
#include <sys/stat.h>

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
  return std::error_code(error, std::generic_category()).message();
}

Error SystemError(std::string_view operation, const fs::path& path, int error) {
  return Error(fmt::format("{} {}: {}", operation, path.string(), ErrnoText(error)));
}

bool IsHomePath(std::string_view text) { return text == "~" || text.starts_with("~/"); }

fs::path ExpandHome(std::string_view home, std::string_view text) {
  return fs::path(home) / text.substr(std::min<size_t>(text.size(), 2));
}

Result<std::optional<std::string>> ReadRegularFile(const fs::path& path, std::size_t max_size) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Fail(SystemError("open", path, errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    return Fail(SystemError("stat", path, error));
  }
  auto too_large = [&] {
    ::close(fd);
    return Fail(fmt::format("{} is larger than {} bytes", path.string(), max_size));
  };
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Fail(fmt::format("{} is not a regular file", path.string()));
  }
  if (static_cast<std::uintmax_t>(info.st_size) > max_size) return too_large();
  std::string content;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return Fail(SystemError("read", path, error));
    }
    if (n == 0) break;
    // The file may have grown since it was measured.
    if (content.size() + static_cast<size_t>(n) > max_size) return too_large();
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(content));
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
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(SystemError("open", file, errno));
  if (int error = writeAll(fd, content); error != 0) {
    ::close(fd);
    return Fail(SystemError("write", file, error));
  }
  if (::close(fd) != 0) return Fail(SystemError("close", file, errno));
  return Ok();
}

Status WriteFileAtomically(const fs::path& path, std::string_view content) {
  fs::path dir = path.parent_path();
  std::string pattern =
      ((dir.empty() ? fs::path(".") : dir) / (path.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return Fail(SystemError("open", pattern, errno));
  auto fail = [&](std::string_view op, int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(pattern.c_str());
    return Fail(SystemError(op, pattern, error));
  };
  if (::fchmod(fd, 0600) != 0) return fail("chmod", errno);
  if (int error = writeAll(fd, content); error != 0) return fail("write", error);
  if (::fsync(fd) != 0) return fail("sync", errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("close", errno);
  if (::rename(pattern.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(pattern.c_str());
    return Fail(Error(fmt::format("rename {} {}: {}", pattern, path.string(), ErrnoText(error))));
  }
  // Make the rename itself durable; a failure here loses nothing that is not already on disk.
  int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return Ok();
}

}  // namespace orvctl::base
