#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orvctl/api/json.h"
#include "orvctl/base/ulid.h"

// The records of file sets.
namespace orvctl::files {

// The content of a file set: entry name -> nested object (a directory) or any other value (a
// file). `entries` is a JSON object, or null when the service sent none.
struct FileNode {
  api::Json entries;

  // One line per top-level entry, "├── name: value\n", the last one "└── name: value\n"; a
  // directory's value is "...", a text value is shown without quotes. "" for no entries.
  std::string String() const;
  friend bool operator==(const FileNode&, const FileNode&) = default;
};

// A file set stored on the service.
struct Files {
  base::Ulid id;
  std::string name;
  FileNode file_tree;

  // "\tName: <name>\n\tFile-Tree:\n\t<tree text>".
  std::string String() const;
  friend bool operator==(const Files&, const Files&) = default;
};

struct PostFilesRequest {
  std::string name;
};

struct UpdateFilesRequest {
  std::string name;
  std::optional<std::vector<std::string>> commands;
};

}  // namespace orvctl::files
