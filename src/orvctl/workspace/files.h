#pragma once

#include <filesystem>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::workspace {

// Creates `dir` and its missing parents with mode 0755 (before the umask); an existing
// directory is left as it is. Fails with "mkdir <path>: <reason>".
Status makeDirectories(const std::filesystem::path& dir);

// Writes `content` to `file`: a new file gets mode 0600 (before the umask), an existing one is
// truncated and keeps its mode. Fails with "open <path>: <reason>" or "write <path>: <reason>".
Status writeFile(const std::filesystem::path& file, std::string_view content);

}  // namespace orvctl::workspace
