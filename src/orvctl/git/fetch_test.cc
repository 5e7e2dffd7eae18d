/*
 * Checks which remotes lead tryFetchFromRemote to its credential step and which of several URLs it
 * fetches from. Each test points "origin" of a new repository at a chosen URL, opens the
 * repository and fetches with a scripted environment. The captured output tells whether a prompt
 * was shown, so failing fetches are enough to test the step.
 */
#include "orvctl/git/fetch.h"

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "tests/support/git_fixture.h"

namespace orvctl::git {
namespace {

using testing::GitRepo;
using testing::ScriptedEnv;

// Port 1 on the loopback interface refuses every connection, so each fetch fails at once
// without leaving the machine.
constexpr const char* kRefusingURL = "https://127.0.0.1:1/acme/fw.git";

// The credential step follows a refused connection too, not only a refused login. The empty second
// answer in the prompting case is accepted as a password, and the fetch still fails.
TEST(TryFetchFromRemote, AnHTTPSRemoteThatRefusesGetsTheCredentialStep) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> vars;
    std::string input;
    std::string want_out;
  } cases[] = {
      {"token from the environment", {{"GIT_TOKEN", "t0k"}}, "", ""},
      {"prompts without a token",
       {},
       "me\n\n",
       "Enter username for https://127.0.0.1:1/acme/fw.git: "
       "Enter token/password for https://127.0.0.1:1/acme/fw.git: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    repo.Git({"remote", "set-url", "origin", kRefusingURL});
    ScriptedEnv fake(repo.root(), c.vars, c.input);
    auto opened = CheckIfDirectoryIsGitRepository(fake.env, repo.root());
    ASSERT_TRUE(opened.has_value());
    auto fetched = tryFetchFromRemote(fake.env, *opened);
    ASSERT_FALSE(fetched.has_value());
    EXPECT_FALSE(fetched.error().message().empty());
    EXPECT_EQ(fake.out.str(), c.want_out);
    EXPECT_EQ(fake.out.str().find("t0k"), std::string::npos);
  }
}

TEST(TryFetchFromRemote, OtherRemotesGetNoCredentialStep) {
  for (std::string url : {"http://127.0.0.1:1/fw.git", "https://", "ssh://git@127.0.0.1:1/fw.git",
                          "/nonexistent/fw.git"}) {
    SCOPED_TRACE(url);
    GitRepo repo;
    repo.Git({"remote", "set-url", "origin", url});
    // Answers are supplied so that a wrong prompt would show up as output rather than as a failed
    // read.
    ScriptedEnv fake(repo.root(), {}, "me\nsecret\n");
    auto opened = CheckIfDirectoryIsGitRepository(fake.env, repo.root());
    ASSERT_TRUE(opened.has_value());
    EXPECT_FALSE(tryFetchFromRemote(fake.env, *opened).has_value());
    EXPECT_EQ(fake.out.str(), "");
  }
}

TEST(TryFetchFromRemote, FetchesFromTheFirstOfSeveralURLs) {
  GitRepo repo;
  repo.Commit("first");
  repo.Push();
  // The second URL leads nowhere, so the fetch succeeds only if the first one is used.
  repo.Git({"config", "--add", "remote.origin.url", "/nonexistent/fw.git"});
  ScriptedEnv fake(repo.root());
  auto opened = CheckIfDirectoryIsGitRepository(fake.env, repo.root());
  ASSERT_TRUE(opened.has_value());
  auto fetched = tryFetchFromRemote(fake.env, *opened);
  EXPECT_TRUE(fetched.has_value()) << fetched.error().message();
}

}  // namespace
}  // namespace orvctl::git
