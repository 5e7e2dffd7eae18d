#include "orvctl/git/clean.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"

namespace orvctl::git {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScriptedEnv;

TEST(GetCleanRepo, Cases) {
  struct Case {
    std::string name;
    std::function<void(GitRepo&)> change;
    bool clean;
  } cases[] = {
      {"untouched", [](GitRepo&) {}, true},
      {"untracked file", [](GitRepo& r) { r.Write("new.txt", "x"); }, false},
      {"untracked file in a new directory", [](GitRepo& r) { r.Write("dir/new.txt", "x"); }, false},
      {"ignored file", [](GitRepo& r) { r.Write("build/out.bin", "x"); }, true},
      {"modified file", [](GitRepo& r) { r.Write("tracked.txt", "changed\n"); }, false},
      {"staged file",
       [](GitRepo& r) {
         r.Write("staged.txt", "x");
         r.Git({"add", "staged.txt"});
       },
       false},
      {"deleted file", [](GitRepo& r) { fs::remove(r.root() / "tracked.txt"); }, false},
      {"deletion staged",
       [](GitRepo& r) {
         r.Git({"rm", "-q", "tracked.txt"});
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    repo.Write(".gitignore", "build/\n");
    repo.Write("tracked.txt", "content\n");
    repo.Commit("base");
    c.change(repo);
    fs::create_directories(repo.root() / "sub");
    ScriptedEnv fake(repo.root());
    auto result = getCleanRepo(fake.env, repo.root() / "sub");
    if (c.clean) {
      EXPECT_TRUE(result.has_value()) << result.error().message();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message(),
                "please commit or stash your changes before synchronizing");
    }
  }
}

TEST(GetCleanRepo, OutsideAWorkingCopy) {
  testing::TempDir dir;
  ScriptedEnv fake(dir.path());
  auto result = getCleanRepo(fake.env, dir.path());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message().rfind(
                "failed to get git root: failed to detect git repository: ", 0),
            0u)
      << result.error().message();
}

}  // namespace
}  // namespace orvctl::git
