/*
 * Runs CreateStorageConfiguration on real files in test repositories and checks the file it
 * leaves, the path it returns and the message it fails with. The working directory of the
 * ScriptedEnv decides which repository is found, so each test sets up the directory before the
 * call. Names that YAML could misread are checked by parsing the written document back, not by
 * comparing its bytes. The symbolic link cases also check that nothing behind the link changed.
 */
#include "orvctl/workspace/storage_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "orvctl/base/strings.h"
#include "orvctl/yaml/yaml_to_json.h"
#include "tests/support/git_fixture.h"

namespace orvctl::workspace {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ReadFile;
using testing::ScriptedEnv;

TEST(CreateStorageConfiguration, WritesAndReplaces) {
  GitRepo repo;
  fs::create_directories(repo.root() / "sub");
  // The run starts below the root while the expected path lies at the root, so a file placed
  // relative to the working directory would fail the test.
  ScriptedEnv fake(repo.root() / "sub");
  fs::path want = repo.root() / ".orvane" / "storage" / "fw-images" / "storage.yaml";

  auto written = CreateStorageConfiguration(fake.env, "fw-images");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(*written, want);
  EXPECT_EQ(ReadFile(want), "name: fw-images\nuri: orvctl://fw-images\n");

  // A second call replaces the file and keeps the mode the user gave it.
  ::chmod(want.c_str(), 0644);
  // The extra key would survive a merge and the old lines an append, so the exact comparison below
  // passes only when the whole content is replaced.
  repo.Write(".orvane/storage/fw-images/storage.yaml", "name: old\nuri: orvctl://old\nextra: 1\n");
  auto again = CreateStorageConfiguration(fake.env, "fw-images");
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(ReadFile(want), "name: fw-images\nuri: orvctl://fw-images\n");
  struct stat info {};
  ::stat(want.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(CreateStorageConfiguration, NamesReadBackAsWritten) {
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  // A name that reads back as itself is written bare; any other is quoted.
  auto written = CreateStorageConfiguration(fake.env, "a&b \"x\"");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(ReadFile(*written), "name: a&b \"x\"\nuri: orvctl://a&b \"x\"\n");
  for (std::string name : {"2024", "true", "null", "fw #2", "a: b", "[x]", "*x"}) {
    SCOPED_TRACE(name);
    auto path = CreateStorageConfiguration(fake.env, name);
    ASSERT_TRUE(path.has_value()) << path.error().message();
    auto document = yaml::ParseYAMLToValue(ReadFile(*path));
    ASSERT_TRUE(document.has_value()) << document.error().message();
    const json::JsonValue* read_name = document->Find("name");
    const json::JsonValue* read_uri = document->Find("uri");
    ASSERT_TRUE(read_name != nullptr && read_name->is_string());
    ASSERT_TRUE(read_uri != nullptr && read_uri->is_string());
    EXPECT_EQ(read_name->string(), name);
    EXPECT_EQ(read_uri->string(), "orvctl://" + name);
  }
}

TEST(CreateStorageConfiguration, Failures) {
  struct Case {
    std::string name;
    std::string storage;
    std::string want_prefix;
  } cases[] = {
      {"separator", "../../../x", "invalid storage name \"../../../x\""},
      {"parent", "..", "invalid storage name \"..\""},
      {"empty", "", "invalid storage name \"\""},
      {"line break", "fw\nextra: 1",
       "invalid storage name \"fw\\nextra: 1\": it must not contain control characters"},
      {"blocked by a file", "blocked", "failed to create directory: mkdir "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    // This file stands where the directory of the storage "blocked" has to go. Only the last case
    // gets that far; the other names are refused before any directory is made.
    repo.Write(".orvane/storage/blocked", "a file");
    ScriptedEnv fake(repo.root());
    auto written = CreateStorageConfiguration(fake.env, c.storage);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().message().starts_with(c.want_prefix)) << written.error().message();
  }
  // The name is valid here, so the failure comes from the search for the repository root, whose
  // message is passed on without a prefix.
  testing::TempDir dir;
  ScriptedEnv outside(dir.path());
  auto written = CreateStorageConfiguration(outside.env, "fw");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().message().starts_with("failed to detect git repository: "));
}

TEST(CreateStorageConfiguration, RefusesSymbolicLinksOnTheWay) {
  struct Case {
    std::string name;
    std::string link;  // below the repository root, pointing to the victim directory or file
    bool to_file;
  } cases[] = {
      {"at the file", ".orvane/storage/fw/storage.yaml", true},
      {"at the storage's directory", ".orvane/storage/fw", false},
      {"at storage", ".orvane/storage", false},
      {"at the workspace", ".orvane", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    testing::TempDir victim;
    // There is one file for each place a followed directory link would lead to: a link at fw
    // reaches storage.yaml, one at storage reaches fw/storage.yaml, and one at .orvane reaches
    // storage/fw/storage.yaml.
    victim.Write("storage.yaml", "precious\n");
    victim.Write("fw/storage.yaml", "precious\n");
    victim.Write("storage/fw/storage.yaml", "precious\n");
    fs::path link = repo.root() / c.link;
    fs::create_directories(link.parent_path());
    fs::create_symlink(c.to_file ? victim.path() / "storage.yaml" : victim.path(), link);
    ScriptedEnv fake(repo.root());

    auto written = CreateStorageConfiguration(fake.env, "fw");
    ASSERT_FALSE(written.has_value());
    // A link in place of a directory already stops the creation of directories; a link at the file
    // is met only by the write. Either way the message names the link itself, not the path below
    // it.
    EXPECT_EQ(written.error().message(),
              std::string(c.to_file ? "failed to write storage configuration: "
                                    : "failed to create directory: ") +
                  "refusing to write " + link.string() + ": it is a symbolic link");
    EXPECT_EQ(ReadFile(victim.path() / "storage.yaml"), "precious\n");
    EXPECT_EQ(ReadFile(victim.path() / "fw/storage.yaml"), "precious\n");
    EXPECT_EQ(ReadFile(victim.path() / "storage/fw/storage.yaml"), "precious\n");
    // Replacing the link with a real file or directory would leave the victim intact too, so the
    // link's survival is checked separately.
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

}  // namespace
}  // namespace orvctl::workspace
