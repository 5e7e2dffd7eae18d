// Fetches over HTTPS with basic authentication, against git's own smart-HTTP backend behind a
// local TLS server whose certificate authority this test creates and trusts.
#include <git2.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "orvctl/base/base64.h"
#include "orvctl/git/fetch.h"
#include "orvctl/git/pushed.h"
#include "tests/support/git_fixture.h"
#include "tests/support/smart_https_server.h"
#include "tests/support/test_authority.h"

namespace orvctl::git {
namespace {

using base::EncodeBase64;
using testing::GitRepo;
using testing::ScriptedEnv;
using testing::SmartHttpsServer;

// Every test gets a fresh fixture, and with it its own authority, repository and commit. The push
// in SetUp happens before a test starts its HTTPS server and points "origin" at it, so only the
// fetch under test goes over TLS.
class FetchOverHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    // libgit2 must be initialised before its options can be set. This call adds one to the
    // library's reference count, which TearDown gives back.
    git_libgit2_init();
    // Trust only the test's authority, for this test binary's whole run.
    ASSERT_EQ(
        git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, authority_.ca_file().c_str(), nullptr), 0);
    // This commit is on the remote before any test asks about it, so a fetch that succeeds must
    // lead to the answer true.
    hash_ = repo_.Commit("first");
    repo_.Push();
  }

  void TearDown() override { git_libgit2_shutdown(); }

  testing::TestAuthority authority_;
  GitRepo repo_;
  std::string hash_;
};

// GIT_TOKEN supplies the password and "token" stands as the user name, so nothing has to be asked
// and the prompt output stays empty.
TEST_F(FetchOverHttps, TokenFromTheEnvironment) {
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "token", "s3cret");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  ScriptedEnv fake(repo_.root(), {{"GIT_TOKEN", "s3cret"}});
  auto pushed = isCommitPushedToRemote(fake.env, repo_.root(), hash_);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_TRUE(*pushed);
  EXPECT_EQ(fake.out.str(), "");
  auto seen = server.authorizations();
  // One request is refused without credentials and at least one more carries them. The exact
  // number is left open because a single fetch may take several requests.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), "") << "the first fetch goes without credentials";
  EXPECT_EQ(seen.back(), "Basic " + EncodeBase64("token:s3cret"));
}

TEST_F(FetchOverHttps, PromptedCredentials) {
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "alice", "pw");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  // The blanks around "pw" belong to the typed line while the server expects "pw" alone, so the
  // fetch succeeds only if they are trimmed.
  ScriptedEnv fake(repo_.root(), {}, "alice\n pw \n");
  auto opened = CheckIfDirectoryIsGitRepository(fake.env, repo_.root());
  ASSERT_TRUE(opened.has_value());
  auto fetched = tryFetchFromRemote(fake.env, *opened);
  EXPECT_TRUE(fetched.has_value()) << fetched.error().message();
  std::string url = server.url("origin.git");
  // The whole output is compared: each prompt appears once, the user name first, and neither
  // answer is echoed.
  EXPECT_EQ(fake.out.str(),
            "Enter username for " + url + ": Enter token/password for " + url + ": ");
}

// libgit2 calls its credentials callback again when a server refuses what it supplied, so a
// callback that kept returning the same token would repeat the request. The count of exactly one
// rules that out.
TEST_F(FetchOverHttps, RefusedCredentialsAreTriedOnce) {
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "token", "right");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  ScriptedEnv fake(repo_.root(), {{"GIT_TOKEN", "wrong"}});
  auto pushed = isCommitPushedToRemote(fake.env, repo_.root(), hash_);
  ASSERT_FALSE(pushed.has_value());
  // isCommitPushedToRemote puts this prefix before the cause that tryFetchFromRemote reports.
  EXPECT_TRUE(pushed.error().message().starts_with("failed to fetch from remote: "))
      << pushed.error().message();
  EXPECT_EQ(pushed.error().message().find("wrong"), std::string::npos);
  auto seen = server.authorizations();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Basic " + EncodeBase64("token:wrong")), 1);
}

TEST_F(FetchOverHttps, CredentialsNeverFollowARedirectToAnotherHost) {
  // Some libgit2 releases refuse a redirect to another host, others follow the first one; the
  // token must reach the other host in neither case. Both names are the test authority's: the
  // certificate holds for either host.
  SmartHttpsServer elsewhere(repo_.tmp().path(), authority_.server(), "token", "s3cret");
  SmartHttpsServer remote(repo_.tmp().path(), authority_.server(), "token", "s3cret");
  remote.RedirectTo("https://127.0.0.1:" + std::to_string(elsewhere.port()));
  repo_.Git({"remote", "set-url", "origin", remote.url("origin.git")});
  ScriptedEnv fake(repo_.root(), {{"GIT_TOKEN", "s3cret"}});
  auto pushed = isCommitPushedToRemote(fake.env, repo_.root(), hash_);
  // Whether the redirect is refused or followed without credentials, the fetch has to fail.
  ASSERT_FALSE(pushed.has_value());
  EXPECT_EQ(pushed.error().message().find("s3cret"), std::string::npos);
  // The list may be empty, which is the case of a release that refuses the redirect. Where it is
  // followed, each recorded request must lack an authorization.
  for (const auto& seen : elsewhere.authorizations()) EXPECT_EQ(seen, "");
}

TEST_F(FetchOverHttps, PublicRepositoryNeedsNoCredentials) {
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "", "");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  // Two lines of input stand ready so that a mistaken prompt would be answered and leave its text
  // in the output, where the last check finds it.
  ScriptedEnv fake(repo_.root(), {}, "never\nread\n");
  auto pushed = isCommitPushedToRemote(fake.env, repo_.root(), hash_);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_TRUE(*pushed);
  EXPECT_EQ(fake.out.str(), "");
}

// The three fetches must run in this order: authorities loaded from the environment stay in force
// for the rest of the process, so the refused fetch has to come before the one that loads the
// server's authority.
TEST_F(FetchOverHttps, AuthoritiesFromTheEnvironmentReplaceTheDefault) {
  // libgit2 trusts another authority only, so the server is trusted through the environment
  // or not at all.
  testing::TestAuthority other;
  ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, other.ca_file().c_str(), nullptr), 0);
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "", "");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});

  ScriptedEnv untrusted(repo_.root(), {});
  auto refused = isCommitPushedToRemote(untrusted.env, repo_.root(), hash_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("failed to fetch from remote: "))
      << refused.error().message();

  ScriptedEnv trusting(repo_.root(), {{"SSL_CERT_FILE", authority_.ca_file()}});
  auto pushed = isCommitPushedToRemote(trusting.env, repo_.root(), hash_);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_TRUE(*pushed);

  // The server's authority has been loaded by now, so this failure must come from the unreadable
  // file and not from the certificate check.
  ScriptedEnv missing(repo_.root(), {{"SSL_CERT_FILE", "/nonexistent/ca.pem"}});
  auto unloadable = isCommitPushedToRemote(missing.env, repo_.root(), hash_);
  ASSERT_FALSE(unloadable.has_value());
  EXPECT_TRUE(unloadable.error().message().starts_with(
      "failed to fetch from remote: failed to load the certificate authorities of SSL_CERT_FILE "
      "or SSL_CERT_DIR: "))
      << unloadable.error().message();
}

}  // namespace
}  // namespace orvctl::git
