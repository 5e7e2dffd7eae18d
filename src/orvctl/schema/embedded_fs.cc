#include "orvctl/schema/embedded_fs.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace orvctl::schema {
namespace {

struct EmbeddedFile {
  std::string_view path;
  std::string_view content;
};

// One row per file of the carried tree, generated at build time by cmake/embed_files.cmake.
// constexpr keeps the table constant-initialized, so it is usable from other static initializers.
constexpr EmbeddedFile kFiles[] = {
#include "embedded_files.inc"
};

// "" and "." both name the top of the tree.
bool isTop(std::string_view dir) { return dir.empty() || dir == "."; }

// The rest of `path` below the directory `dir`, or nothing when `path` does not lie below it.
std::optional<std::string_view> below(std::string_view path, std::string_view dir) {
  if (isTop(dir)) {
    return path;
  }
  if (path.size() <= dir.size() + 1 || !path.starts_with(dir) || path[dir.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(dir.size() + 1);
}

}  // namespace

Result<std::vector<EmbeddedEntry>> EmbeddedFS::ReadDir(std::string_view dir) {
  std::vector<EmbeddedEntry> entries;
  for (const EmbeddedFile& file : kFiles) {
    if (file.path == dir) {
      return Fail(fmt::format("readdir {}: not a directory", dir));
    }
    std::optional<std::string_view> rest = below(file.path, dir);
    if (!rest) {
      continue;
    }
    const size_t slash = rest->find('/');
    const std::string_view name = rest->substr(0, slash);
    const bool is_dir = slash != std::string_view::npos;
    const bool seen = std::any_of(entries.begin(), entries.end(), [&](const EmbeddedEntry& entry) {
      return entry.is_dir && entry.name == name;
    });
    if (!seen) {
      entries.push_back(EmbeddedEntry{std::string(name), is_dir});
    }
  }
  if (entries.empty() && !isTop(dir)) {
    return Fail(fmt::format("open {}: file does not exist", dir));
  }
  std::sort(entries.begin(), entries.end(),
            [](const EmbeddedEntry& a, const EmbeddedEntry& b) { return a.name < b.name; });
  return entries;
}

Result<std::string_view> EmbeddedFS::ReadFile(std::string_view path) {
  bool is_dir = false;
  for (const EmbeddedFile& file : kFiles) {
    if (file.path == path) {
      return file.content;
    }
    if (below(file.path, path)) {
      is_dir = true;
    }
  }
  if (is_dir) {
    return Fail(fmt::format("read {}: is a directory", path));
  }
  return Fail(fmt::format("open {}: file does not exist", path));
}

}  // namespace orvctl::schema
