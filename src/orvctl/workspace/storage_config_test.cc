#include "orvctl/workspace/storage_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "orvctl/base/strings.h"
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
  ScriptedEnv fake(repo.root() / "sub");
  fs::path want = repo.root() / ".orvane" / "storage" / "fw-images" / "storage.yaml";

  auto written = CreateStorageConfiguration(fake.env, "fw-images");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(*written, want);
  EXPECT_EQ(ReadFile(want), "name: fw-images\nuri: orvctl://fw-images\n");

  // A second call replaces the file and keeps the mode the user gave it.
  ::chmod(want.c_str(), 0644);
  repo.Write(".orvane/storage/fw-images/storage.yaml", "name: old\nuri: orvctl://old\nextra: 1\n");
  auto again = CreateStorageConfiguration(fake.env, "fw-images");
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(ReadFile(want), "name: fw-images\nuri: orvctl://fw-images\n");
  struct stat info {};
  ::stat(want.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(CreateStorageConfiguration, NameIsWrittenUnchanged) {
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  auto written = CreateStorageConfiguration(fake.env, "a&b \"x\"");
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(ReadFile(*written), "name: a&b \"x\"\nuri: orvctl://a&b \"x\"\n");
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
    repo.Write(".orvane/storage/blocked", "a file");
    ScriptedEnv fake(repo.root());
    auto written = CreateStorageConfiguration(fake.env, c.storage);
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().message().starts_with(c.want_prefix)) << written.error().message();
  }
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
    victim.Write("storage.yaml", "precious\n");
    victim.Write("fw/storage.yaml", "precious\n");
    victim.Write("storage/fw/storage.yaml", "precious\n");
    fs::path link = repo.root() / c.link;
    fs::create_directories(link.parent_path());
    fs::create_symlink(c.to_file ? victim.path() / "storage.yaml" : victim.path(), link);
    ScriptedEnv fake(repo.root());

    auto written = CreateStorageConfiguration(fake.env, "fw");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(),
              std::string(c.to_file ? "failed to write storage configuration: "
                                    : "failed to create directory: ") +
                  "refusing to write " + link.string() + ": it is a symbolic link");
    EXPECT_EQ(ReadFile(victim.path() / "storage.yaml"), "precious\n");
    EXPECT_EQ(ReadFile(victim.path() / "fw/storage.yaml"), "precious\n");
    EXPECT_EQ(ReadFile(victim.path() / "storage/fw/storage.yaml"), "precious\n");
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

}  // namespace
}  // namespace orvctl::workspace
