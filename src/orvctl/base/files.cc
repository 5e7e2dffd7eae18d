#include "orvctl/base/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
  // Sized by fstat, one byte more, so that the read that meets the end of the file needs no
  // larger buffer. The loop ends only where read() gives nothing, since a FUSE or network file
  // system may give less than was asked before the end; whatever the size said, the bound holds
  // for a file that grows meanwhile.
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

Status AppendFile(const fs::path& file, std::string_view content) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd.valid()) return Fail(SystemError("open", file, errno));
  if (int error = writeAll(fd.get(), content); error != 0) {
    return Fail(SystemError("write", file, error));
  }
  if (int error = fd.Close(); error != 0) return Fail(SystemError("close", file, error));
  return Ok();
}

namespace {

Error symbolicLink(const fs::path& path) {
  return Error(fmt::format("refusing to write {}: it is a symbolic link", path.string()));
}

bool isSymbolicLinkAt(int dir, const char* name) {
  struct stat info {};
  return ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Opens the directory `root`/`relative`, one element at a time and never through a symbolic
// link, creating missing elements (mode 0755) when `create` is set. The path is checked and
// used through the same descriptors, so a link put in place meanwhile is not followed either.
Status openDirectoryBelow(const fs::path& root, const fs::path& relative, bool create,
                          UniqueFd& dir) {
  dir.Reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Fail(SystemError("open", root, errno));
  fs::path walked = root;
  for (const fs::path& element : relative) {
    if (element.empty() || element == ".") continue;
    walked /= element;
    if (element == "..") {
      return Fail(fmt::format("{} is not below {}", walked.string(), root.string()));
    }
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(dir.get(), element.c_str(), kFlags);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(dir.get(), element.c_str(), 0755) != 0 && errno != EEXIST) {
        return Fail(SystemError("mkdir", walked, errno));
      }
      next = ::openat(dir.get(), element.c_str(), kFlags);
    }
    if (next < 0) {
      int error = errno;
      if (isSymbolicLinkAt(dir.get(), element.c_str())) return Fail(symbolicLink(walked));
      return Fail(SystemError(create ? "mkdir" : "open", walked, error));
    }
    dir.Reset(next);
  }
  return Ok();
}

// Writes `content` to a new private file beside `name` in the directory `dir` (shown as
// `dir_path`), flushes it to the disk and renames it over `name`, so readers see the old content
// or the new one, never a truncated file. The file gets mode 0600, or with `keep_mode` the mode
// of the file it replaces; the temporary file is removed on every failure.
Status writeAtomicallyAt(int dir, const fs::path& dir_path, const std::string& name,
                         std::string_view content, bool keep_mode) {
  mode_t mode = 0600;
  struct stat old {};
  if (keep_mode && ::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
  }
  static std::atomic<unsigned> counter{0};
  std::string temp;
  UniqueFd file;
  for (int attempt = 0; file.get() < 0; ++attempt) {
    temp = fmt::format("{}.tmp-{}-{}", name, ::getpid(), counter++);
    file.Reset(
        ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0 && (errno != EEXIST || attempt == 100)) {
      return Fail(SystemError("open", dir_path / temp, errno));
    }
  }
  auto fail = [&](std::string_view op, int error) {
    file.Reset();
    ::unlinkat(dir, temp.c_str(), 0);
    return Fail(SystemError(op, dir_path / temp, error));
  };
  if (::fchmod(file.get(), mode) != 0) return fail("chmod", errno);
  if (int error = writeAll(file.get(), content); error != 0) return fail("write", error);
  if (::fsync(file.get()) != 0) return fail("sync", errno);
  if (int error = file.Close(); error != 0) return fail("close", error);
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    int error = errno;
    ::unlinkat(dir, temp.c_str(), 0);
    return Fail(Error(fmt::format("rename {} {}: {}", (dir_path / temp).string(),
                                  (dir_path / name).string(), ErrnoText(error))));
  }
  // Make the rename itself durable; a failure here loses nothing that is not already on disk.
  ::fsync(dir);
  return Ok();
}

}  // namespace

Status WriteFileAtomically(const fs::path& path, std::string_view content) {
  fs::path dir_path = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  UniqueFd dir(::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Fail(SystemError("open", dir_path, errno));
  return writeAtomicallyAt(dir.get(), path.parent_path(), path.filename().string(), content, false);
}

Status MakeDirectoriesBelow(const fs::path& root, const fs::path& dir) {
  UniqueFd opened;
  return openDirectoryBelow(root, dir.lexically_relative(root), true, opened);
}

Status WriteFileBelow(const fs::path& root, const fs::path& file, std::string_view content) {
  fs::path relative = file.lexically_relative(root);
  if (relative.empty() || !relative.has_filename() || *relative.begin() == "..") {
    return Fail(fmt::format("{} is not below {}", file.string(), root.string()));
  }
  UniqueFd dir;
  if (auto opened = openDirectoryBelow(root, relative.parent_path(), false, dir); !opened) {
    return opened;
  }
  std::string name = relative.filename().string();
  if (isSymbolicLinkAt(dir.get(), name.c_str())) return Fail(symbolicLink(file));
  return writeAtomicallyAt(dir.get(), file.parent_path(), name, content, true);
}

}  // namespace orvctl::base
