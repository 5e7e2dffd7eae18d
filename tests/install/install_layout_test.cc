/*
 * Installs the build into a temporary root and checks the result as a user would find it: the
 * files are in place and equal to their sources, the program starts, and the JSON schemas form one
 * closed, flat set. The fixture does the install, and the tests then read below `prefix_`. The
 * expected files come from InstalledFiles and CarriedSchemaFiles.
 */
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "orvctl/json/json_value.h"
#include "tests/install/installed_files.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

// Every "$ref" value below `node`.
void CollectRefs(const json::JsonValue& node, std::set<std::string>& refs) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.members()) {
      // A "$ref" that is not a string is no reference, but the walk still goes down into it.
      if (key == "$ref" && value.is_string()) refs.insert(value.string());
      CollectRefs(value, refs);
    }
  } else if (node.is_array()) {
    for (const auto& item : node.array()) CollectRefs(item, refs);
  }
}

class InstallLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DESTDIR is put before the prefix, so the files land in the temporary folder's "usr" while
    // the install rules still see "/usr".
    RunResult installed =
        RunProgram(CMAKE_COMMAND, {"--install", ORVCTL_BUILD_DIR, "--prefix", "/usr"},
                   {.env = {{"DESTDIR", dest_.path().string()}}});
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
  }

  TempDir dest_;
  // Initialized from `dest_`, so it must stay declared after it.
  fs::path prefix_ = dest_.path() / "usr";
};

TEST_F(InstallLayoutTest, LaysOutTheProgramItsDocumentsAndCompletion) {
  for (const auto& file : InstalledFiles()) {
    SCOPED_TRACE(file.path);
    ASSERT_TRUE(fs::is_regular_file(prefix_ / file.path));
    if (!file.source.empty()) {
      EXPECT_EQ(ReadFile(prefix_ / file.path), ReadFile(file.source));
    }
  }
  // The installed program runs.
  RunResult version = RunProgram((prefix_ / "bin/orvctl").string(), {"version"},
                                 {.env = {{"HOME", dest_.path().string()}}});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_NE(version.out.find("Orvane CLI "), std::string::npos) << version.out;
}

TEST_F(InstallLayoutTest, SchemaSetIsFlatAndEveryReferenceResolvesBesideIt) {
  const fs::path dir = prefix_ / "share/orvctl/json-schemas";
  std::set<std::string> carried;
  for (const auto& source : CarriedSchemaFiles()) {
    const std::string name = source.filename().string();
    SCOPED_TRACE(name);
    carried.insert(name);
    std::string text = ReadFile(dir / name);
    EXPECT_EQ(text, ReadFile(source));
    auto schema = json::ParseJson(text, json::KeyOrder::kText);
    ASSERT_TRUE(schema.has_value()) << schema.error().message();
    const json::JsonValue* id = schema->Find("$id");
    ASSERT_TRUE(id != nullptr && id->is_string());
    // With the bare file name as "$id", a relative reference resolves to a file in the same
    // folder.
    EXPECT_EQ(id->string(), name);
    std::set<std::string> refs;
    CollectRefs(*schema, refs);
    for (const auto& ref : refs) {
      // "a.json#/x" gives "a.json"; "#/x" gives an empty name, a reference within the same schema;
      // without a "#" the whole text is the file name.
      std::string file = ref.substr(0, ref.find('#'));
      if (!file.empty()) {
        EXPECT_TRUE(fs::is_regular_file(dir / file)) << ref;
      }
    }
  }
  // With no schema found, the loop above would have checked nothing and still passed.
  ASSERT_FALSE(carried.empty());
  std::set<std::string> installed;
  for (const auto& entry : fs::directory_iterator(dir)) {
    installed.insert(entry.path().filename().string());
  }
  // Comparing whole sets also catches an installed file that has no source.
  EXPECT_EQ(installed, carried);
}

}  // namespace
}  // namespace orvctl::testing
