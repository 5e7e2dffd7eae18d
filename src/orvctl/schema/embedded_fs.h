#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"

namespace orvctl::schema {

// One entry of a directory of the built-in file tree.
struct EmbeddedEntry {
  std::string name;  // base name
  bool is_dir = false;
};

// The read-only file tree built into the program (the schema set under "json-schemas").
// Paths are relative, "/"-separated, e.g. "json-schemas/teststeps/cmd.json".
class EmbeddedFS {
 public:
  // Entries of `dir` in name order; fails when `dir` is not a directory of the tree.
  static Result<std::vector<EmbeddedEntry>> ReadDir(std::string_view dir);
  // Content of the file at `path`; fails when there is no such file.
  static Result<std::string_view> ReadFile(std::string_view path);
};

}  // namespace orvctl::schema
