/*
 * Creates directories and writes files through POSIX calls, which let the code choose the mode of
 * what it creates. Failures become an Error made of the operation, the path and the system's
 * reason.
 */
#include "orvctl/workspace/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/core.h>
#include <sys/stat.h>

namespace orvctl::workspace {

namespace fs = std::filesystem;

namespace {

Error systemError(std::string_view operation, const fs::path& path, int error) {
  return Error(
      fmt::format("{} {}: {}", operation, path.string(), std::generic_category().message(error)));
}

// stat follows symbolic links, so a link to a directory counts as one; a failed stat counts as no
// directory.
bool isDirectory(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// std::filesystem::create_directories creates with 0777; the workspace wants 0755.
Status makeDirectories(const fs::path& dir) {
  if (isDirectory(dir)) return Ok();
  fs::path parent = dir.parent_path();
  // Parents come first: for a/b/c the calls go down to "a", whose parent is empty, and then create
  // a, a/b and a/b/c in turn. The root has no relative part and ends the recursion too.
  if (dir.has_relative_path() && parent != dir && !parent.empty()) {
    if (auto made = makeDirectories(parent); !made) return made;
  }
  if (::mkdir(dir.c_str(), 0755) == 0) return Ok();
  int error = errno;
  // A trailing separator or a concurrent creation: what counts is that a directory is there.
  if (error == EEXIST && isDirectory(dir)) return Ok();
  // Something other than a directory holds the name, so the error reads "not a directory" instead
  // of "file exists".
  if (error == EEXIST) error = ENOTDIR;
  return Fail(systemError("mkdir", dir, error));
}

Status writeFile(const fs::path& file, std::string_view content) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(systemError("open", file, errno));
  size_t written = 0;
  while (written < content.size()) {
    // write may take fewer bytes than asked, so the loop goes on from the count so far; an
    // interrupted call is simply repeated.
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      int error = errno;
      ::close(fd);
      return Fail(systemError("write", file, error));
    }
    written += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (::close(fd) != 0) return Fail(systemError("close", file, errno));
  return Ok();
}

}  // namespace orvctl::workspace
