/*
 * Compares the file tree built into the program with the source folder it is made from, and pins
 * the error texts of ReadDir and ReadFile. Listings are turned into plain strings, with a slash
 * after directories, so one comparison covers names, kinds and order. For the full check the
 * embedded tree is walked through ReadDir alone, and each path found is then read back and
 * compared with the file on disk.
 */
#include "orvctl/schema/embedded_fs.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace orvctl::schema {
namespace {

namespace fs = std::filesystem;

// Keeps the order of `entries`, so a wrong sort order in ReadDir shows up as a mismatch.
std::vector<std::string> names(const std::vector<EmbeddedEntry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const EmbeddedEntry& entry : entries) {
    out.push_back(entry.name + (entry.is_dir ? "/" : ""));
  }
  return out;
}

// The entries of `dir` in the source tree of the set, as ReadDir names them, in name order: the
// embedded tree must list exactly what the folder holds.
std::vector<std::string> sourceListing(const std::string& dir) {
  std::vector<std::pair<std::string, bool>> entries;
  for (const auto& entry :
       fs::directory_iterator(fs::path(ORVCTL_SOURCE_DIR) / "src/orvctl/schema" / dir)) {
    entries.emplace_back(entry.path().filename().string(), entry.is_directory());
  }
  // Directory iteration has no fixed order. Sorting comes before the slash is added, because a
  // slash would change the order: "a" sorts before "a-b", but "a/" sorts after it.
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& [name, is_dir] : entries) out.push_back(name + (is_dir ? "/" : ""));
  return out;
}

// Collects the paths of every file of the embedded tree below `dir`, walking it by ReadDir.
void walk(const std::string& dir, std::set<std::string>& files) {
  // A failed ASSERT returns only from this call, and requires a void function; the callers carry
  // on with the paths collected so far.
  auto entries = EmbeddedFS::ReadDir(dir);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  for (const EmbeddedEntry& entry : *entries) {
    // ReadDir gives base names, so the full path is rebuilt here. `dir` must not be empty, or the
    // paths would start with a slash.
    const std::string path = dir + "/" + entry.name;
    if (entry.is_dir) {
      walk(path, files);
    } else {
      files.insert(path);
    }
  }
}

TEST(EmbeddedFS, ListsDirectoriesInNameOrder) {
  struct Case {
    std::string dir;
    std::vector<std::string> want;
  } cases[] = {
      {"", {"json-schemas/"}},
      {"json-schemas",
       {"README.md", "dut-pre-post-schema.json", "dut-schema.json", "pre-post-schema.json",
        "schema.json", "stage-schema.json", "storage-schema.json", "teststeps/",
        "workflow-schema.json"}},
      // "common" sorts among the files by its own name, not by its full path.
      {"json-schemas/teststeps", sourceListing("json-schemas/teststeps")},
      {"json-schemas/teststeps/common", {"options.json", "transport.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    auto entries = EmbeddedFS::ReadDir(c.dir);
    ASSERT_TRUE(entries.has_value()) << entries.error().message();
    EXPECT_EQ(names(*entries), c.want);
  }
}

// A directory exists only as a prefix of file paths followed by a slash. "json-schemas/" therefore
// fails: the character after it would have to be another slash.
TEST(EmbeddedFS, ReadDirFailures) {
  struct Case {
    std::string dir, want;
  } cases[] = {
      {"json-schemas/missing", "open json-schemas/missing: file does not exist"},
      // A prefix of a directory's name is not that directory.
      {"json-schem", "open json-schem: file does not exist"},
      {"json-schemas/", "open json-schemas/: file does not exist"},
      {"json-schemas/schema.json", "readdir json-schemas/schema.json: not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    auto entries = EmbeddedFS::ReadDir(c.dir);
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error().message(), c.want);
  }
}

TEST(EmbeddedFS, HoldsExactlyTheSourceTree) {
  const fs::path source = fs::path(ORVCTL_SOURCE_DIR) / "src/orvctl/schema";
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(source / "json-schemas")) {
    // Directories are left out because walk collects files only; an empty folder on disk makes no
    // difference.
    if (entry.is_regular_file()) {
      // Relative to the parent of "json-schemas", so the paths start with that name like the
      // embedded ones.
      on_disk.insert(entry.path().lexically_relative(source).string());
    }
  }
  std::set<std::string> embedded;
  walk("json-schemas", embedded);
  // Stops here on a mismatch, so the loop below reads only paths present on both sides.
  ASSERT_EQ(embedded, on_disk);
  for (const std::string& path : embedded) {
    SCOPED_TRACE(path);
    auto content = EmbeddedFS::ReadFile(path);
    ASSERT_TRUE(content.has_value()) << content.error().message();
    EXPECT_EQ(*content, testing::ReadFile(source / path));
  }
}

// Lookups take the whole path from the top, so a bare "cmd.json" is not found. A directory is told
// apart from a missing path by the files below it.
TEST(EmbeddedFS, ReadFileFailures) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"json-schemas/teststeps/nope.json",
       "open json-schemas/teststeps/nope.json: file does not exist"},
      {"cmd.json", "open cmd.json: file does not exist"},
      {"json-schemas/teststeps", "read json-schemas/teststeps: is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto content = EmbeddedFS::ReadFile(c.path);
    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error().message(), c.want);
  }
}

}  // namespace
}  // namespace orvctl::schema
