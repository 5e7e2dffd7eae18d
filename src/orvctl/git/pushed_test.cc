/*
 * Checks isCommitPushedToRemote mainly against repositories with an origin, shaped by commits,
 * pushes and plain git commands before a hash is asked about. False answers and failures are kept
 * apart, so has_value() is asserted before a result is read. The remote branch consulted follows
 * HEAD, so what is checked out matters as much as the hash.
 */
#include "orvctl/git/pushed.h"

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "tests/support/git_fixture.h"

namespace orvctl::git {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::RunGit;
using testing::ScriptedEnv;

// The cast matters because std::toupper is undefined for a negative char. Digits stay unchanged,
// so only letters make the result differ from a lower-case hash.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(IsCommitPushedToRemote, Answers) {
  GitRepo repo;
  std::string first = repo.Commit("first");
  std::string second = repo.Commit("second");
  repo.Push();
  ScriptedEnv fake(repo.root());

  // The rows are decided at different points: the tip matches by text, the ancestor needs the
  // commit graph, the upper-case hash and "main" fail the form check, and forty a's pass it but
  // are missing from the object database.
  struct Case {
    std::string name;
    std::string hash;
    bool want;
  } cases[] = {
      {"the remote tip", second, true},
      {"an ancestor of the tip", first, true},
      {"the hash in upper case", upper(second), false},
      {"a hash the repository does not hold", std::string(40, 'a'), false},
      {"not a hash", "main", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pushed = isCommitPushedToRemote(fake.env, repo.root(), c.hash);
    ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
    EXPECT_EQ(*pushed, c.want);
  }

  // This commit exists locally, so the graph decides: origin's branch still ends at second, which
  // does not descend from it.
  std::string ahead = repo.Commit("local only");
  auto pushed = isCommitPushedToRemote(fake.env, repo.root(), ahead);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_FALSE(*pushed) << "a commit on top of the remote tip";
}

TEST(IsCommitPushedToRemote, FetchesBeforeDeciding) {
  GitRepo repo;
  std::string local = repo.Commit("first");
  repo.Push();
  // Someone else pushes on top: the local branch is behind, and its commit counts as pushed.
  RunGit(repo.tmp().path(), {"clone", "-q", repo.origin().string(), "other"}, repo.home());
  fs::path other = repo.tmp().path() / "other";
  repo.tmp().Write("other/more.txt", "more\n");
  RunGit(other, {"add", "-A"}, repo.home());
  RunGit(other, {"commit", "-q", "-m", "more"}, repo.home());
  RunGit(other, {"push", "-q", "origin", "main"}, repo.home());
  std::string remote_tip = RunGit(other, {"rev-parse", "HEAD"}, repo.home());

  // Neither directory exists; the search climbs from missing/dir to missing and then to the root.
  ScriptedEnv fake(repo.root() / "missing" / "dir");
  auto pushed = isCommitPushedToRemote(fake.env, repo.root() / "missing" / "dir", local);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_TRUE(*pushed);
  // The true answer alone would not prove a fetch, since local was pushed before; the tracking
  // branch reaching the clone's commit does.
  EXPECT_EQ(repo.Git({"rev-parse", "refs/remotes/origin/main"}), remote_tip);
}

TEST(IsCommitPushedToRemote, BranchWithSlash) {
  GitRepo repo;
  repo.Commit("first");
  repo.Push();
  repo.Git({"checkout", "-q", "-b", "feature/x"});
  std::string feature = repo.Commit("feature work");
  ScriptedEnv fake(repo.root());

  // A branch without a counterpart on origin is a failure, not a false answer.
  auto never = isCommitPushedToRemote(fake.env, repo.root(), feature);
  ASSERT_FALSE(never.has_value());
  EXPECT_TRUE(never.error().message().starts_with("failed to get remote reference: "))
      << never.error().message();
  // Only the leading refs/heads/ is cut, so refs/heads/feature/x becomes feature/x with its inner
  // slash.
  EXPECT_NE(never.error().message().find("refs/remotes/origin/feature/x"), std::string::npos)
      << never.error().message();

  repo.Push();
  auto pushed = isCommitPushedToRemote(fake.env, repo.root(), feature);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_TRUE(*pushed);
}

TEST(IsCommitPushedToRemote, DetachedHead) {
  GitRepo repo;
  std::string first = repo.Commit("first");
  repo.Commit("second");
  repo.Push();
  repo.Git({"checkout", "-q", "--detach", first});
  ScriptedEnv fake(repo.root());

  auto without = isCommitPushedToRemote(fake.env, repo.root(), first);
  ASSERT_FALSE(without.has_value());
  EXPECT_TRUE(without.error().message().starts_with("failed to get remote reference: "))
      << without.error().message();

  // This makes refs/remotes/origin/HEAD point to origin/main, which resolves to the second commit,
  // a child of first.
  repo.Git({"remote", "set-head", "origin", "main"});
  auto with = isCommitPushedToRemote(fake.env, repo.root(), first);
  ASSERT_TRUE(with.has_value()) << with.error().message();
  EXPECT_TRUE(*with);
}

TEST(IsCommitPushedToRemote, FetchFailures) {
  // A remote that is gone and one that merely lacks a URL give different messages.
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> setup;
    std::string want_prefix;
  } cases[] = {
      {"no origin",
       {{"remote", "remove", "origin"}},
       "failed to fetch from remote: failed to get remote: remote 'origin' does not exist"},
      {"origin without a URL",
       {{"config", "--unset", "remote.origin.url"}},
       "failed to fetch from remote: no remote URLs configured"},
      {"unreachable origin",
       {{"remote", "set-url", "origin", "/nonexistent/origin.git"}},
       "failed to fetch from remote: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh repository, because the setup damages the origin that Push relies on.
    GitRepo repo;
    std::string hash = repo.Commit("first");
    repo.Push();
    for (const auto& args : c.setup) repo.Git(args);
    ScriptedEnv fake(repo.root());
    auto pushed = isCommitPushedToRemote(fake.env, repo.root(), hash);
    ASSERT_FALSE(pushed.has_value());
    EXPECT_TRUE(pushed.error().message().starts_with(c.want_prefix)) << pushed.error().message();
    EXPECT_TRUE(fake.out.str().empty()) << "no prompt for a local remote";
  }
}

TEST(IsCommitPushedToRemote, OutsideAWorkingCopy) {
  testing::TempDir dir;
  ScriptedEnv fake(dir.path());
  // The root is looked up before the hash is examined, so the hash plays no part in this failure.
  auto pushed = isCommitPushedToRemote(fake.env, dir.path(), std::string(40, '0'));
  ASSERT_FALSE(pushed.has_value());
  EXPECT_TRUE(pushed.error().message().starts_with(
      "failed to get git root: failed to detect git repository: "));
}

}  // namespace
}  // namespace orvctl::git
