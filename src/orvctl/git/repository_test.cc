/*
 * Checks how a start path leads to a repository and its root, and how HEAD and the remotes are
 * read from it. ScriptedEnv supplies the working directory and HOME, so relative and "~" paths
 * resolve inside the fixture instead of the process's own surroundings.
 */
#include "orvctl/git/repository.h"

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "tests/support/git_fixture.h"

namespace orvctl::git {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScriptedEnv;

TEST(GetGitRoot, FindsTheSameRootFromEveryStart) {
  GitRepo repo;
  repo.Write("src/deep/file.c", "int x;\n");
  // Relative rows start from src: "deep" becomes src/deep, while "nothing/here" climbs back to
  // src.
  ScriptedEnv fake(repo.root() / "src", {{"HOME", repo.root().string()}});
  // The missing path .orvane/never/created takes three steps up to the root; the file row takes
  // one, to its own directory.
  struct Case {
    std::string name;
    fs::path start;
  } cases[] = {
      {"root", repo.root()},
      {"subdirectory", repo.root() / "src" / "deep"},
      {"relative to the working directory", "deep"},
      {"dot", "."},
      {"missing path inside", repo.root() / ".orvane" / "never" / "created"},
      {"missing relative path", "nothing/here"},
      {"a file", repo.root() / "src" / "deep" / "file.c"},
      {"home", "~"},
      {"below home", "~/src/deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = GetGitRoot(fake.env, c.start);
    ASSERT_TRUE(root.has_value()) << root.error().message();
    // Path comparison sees a trailing separator, so this also holds GetGitRoot to stripping the
    // one libgit2 appends.
    EXPECT_EQ(root->root, repo.root());
  }
}

TEST(GetGitRoot, OutsideAWorkingCopy) {
  testing::TempDir dir;
  ScriptedEnv fake(dir.path());
  auto root = GetGitRoot(fake.env, dir.path());
  ASSERT_FALSE(root.has_value());
  EXPECT_TRUE(root.error().message().starts_with("failed to detect git repository: "))
      << root.error().message();
  auto repo = CheckIfDirectoryIsGitRepository(fake.env, "missing");
  ASSERT_FALSE(repo.has_value());
  EXPECT_TRUE(repo.error().message().starts_with("failed to detect git repository: "));
}

TEST(GetGitRoot, BareRepository) {
  GitRepo repo;
  ScriptedEnv fake(repo.origin());
  // Opening a bare repository succeeds; it is the missing working tree that makes GetGitRoot fail.
  EXPECT_TRUE(CheckIfDirectoryIsGitRepository(fake.env, repo.origin()).has_value());
  auto root = GetGitRoot(fake.env, repo.origin());
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(root.error().message(),
            "failed to get worktree: worktree not available in a bare repository");
}

TEST(Remotes, HeadHashNamesAndURLs) {
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  auto opened = CheckIfDirectoryIsGitRepository(fake.env, repo.root());
  ASSERT_TRUE(opened.has_value());
  // HEAD names a branch that has no commit yet, so it resolves to no id.
  EXPECT_FALSE(HeadHash(*opened).has_value()) << "no commit yet";

  std::string hash = repo.Commit("first");
  repo.Git({"remote", "add", "upstream", "https://example.com/a.git"});
  // The --add flag appends a second value to the same key, which RemoteURLs must return after the
  // first.
  repo.Git({"config", "--add", "remote.upstream.url", "git@example.com:b.git"});
  // A fetch entry is enough for the remote to count as configured, so it yields an empty list
  // instead of the error for an unknown remote.
  repo.Git({"config", "remote.nourl.fetch", "+refs/heads/*:refs/remotes/nourl/*"});
  auto reopened = CheckIfDirectoryIsGitRepository(fake.env, repo.root());
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(HeadHash(*reopened).value_or(""), hash);

  auto names = RemoteNames(*reopened);
  ASSERT_TRUE(names.has_value());
  EXPECT_NE(std::find(names->begin(), names->end(), "origin"), names->end());
  EXPECT_NE(std::find(names->begin(), names->end(), "upstream"), names->end());

  auto upstream = RemoteURLs(*reopened, "upstream");
  ASSERT_TRUE(upstream.has_value());
  EXPECT_EQ(*upstream,
            (std::vector<std::string>{"https://example.com/a.git", "git@example.com:b.git"}));
  auto nourl = RemoteURLs(*reopened, "nourl");
  ASSERT_TRUE(nourl.has_value());
  EXPECT_TRUE(nourl->empty());
  auto missing = RemoteURLs(*reopened, "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "remote 'missing' does not exist");
}

}  // namespace
}  // namespace orvctl::git
