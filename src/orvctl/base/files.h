#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::base {

// The text of an errno value, in lower case ("no such file or directory").
std::string ErrnoText(int error);
// "<operation> <path>: <errno text>", the form of every failed file operation
// ("open /x/a.yaml: permission denied").
Error SystemError(std::string_view operation, const std::filesystem::path& path, int error);

// The last element of `path`: trailing slashes do not count, "" gives "." and a path of slashes
// only gives "/". A view into `path`, or into a literal for those two.
std::string_view BaseName(std::string_view path);

// Whether `text` names the home directory or a path below it: "~" or "~/...".
bool IsHomePath(std::string_view text);
// `text` ("~" or "~/...") with its "~" replaced by `home`: "~/a" -> "<home>/a", "~" -> "<home>/".
std::filesystem::path ExpandHome(std::string_view home, std::string_view text);

// What ReadBoundedFile found.
struct BoundedFile {
  bool missing = false;    // nothing exists at the path
  bool too_large = false;  // the file holds more than the bound; `content` is then empty
  std::string content;
};

// The content of the regular file `path` (a symbolic link to one is followed), read whole but
// never more than `max_size` bytes of it, and never blocking on a FIFO or device. Fails with
// "open <path>: <reason>" (not for a missing file), "stat <path>: <reason>", "read <path>:
// <reason>" ("read <path>: is a directory" for a directory) or "read <path>: not a regular
// file" for anything else that is no regular file.
Result<BoundedFile> ReadBoundedFile(const std::filesystem::path& path, std::size_t max_size);

// Creates `dir` and its missing parents with mode 0755 (before the umask); an existing
// directory is left as it is. Fails with "mkdir <path>: <reason>" naming the part that failed.
Status MakeDirectories(const std::filesystem::path& dir);

// Writes `content` to `file`: a new file gets mode 0600 (before the umask), an existing one is
// truncated and keeps its mode. Fails with "open <path>: <reason>" or "write <path>: <reason>".
Status WriteFile(const std::filesystem::path& file, std::string_view content);

// Appends `content` to `file`, which is created with mode 0600 (before the umask) when missing.
// Fails with "open <path>: <reason>" or "write <path>: <reason>".
Status AppendFile(const std::filesystem::path& file, std::string_view content);

// Writes `content` to a private temporary file beside `path`, flushes it to the disk and renames
// it over `path`, so readers see the old content or the new one, never a truncated file. The
// file gets mode 0600; the temporary file is removed on every failure. Fails with
// "<operation> <path>: <reason>".
Status WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

// The forms of MakeDirectories and WriteFileAtomically for paths inside a tree that others
// control, such as a repository: `dir` and `file` lie below `root`, and no element below `root`
// may be a symbolic link (checked and used through the same open directories, so the write
// stays inside `root`). Fail with "refusing to write <path>: it is a symbolic link" naming the
// link, "<path> is not below <root>", or the errors of MakeDirectories and WriteFileAtomically.
// WriteFileBelow needs the directories to exist; a file it replaces keeps its mode.
Status MakeDirectoriesBelow(const std::filesystem::path& root, const std::filesystem::path& dir);
Status WriteFileBelow(const std::filesystem::path& root, const std::filesystem::path& file,
                      std::string_view content);

}  // namespace orvctl::base
