// What a broken or hostile service, special files at the place of the auth file, a missing home
// and odd remote URLs do to the whole program: every run must end, and end with a clear message,
// without crashing and without showing or misplacing a secret.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/fake_service.h"
#include "tests/support/git_fixture.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

std::string tokenLogin(const std::string& api) {
  return "{\n  \"access_token\": \"\",\n  \"refresh_token\": \"\",\n  \"user_token\": "
         "\"api-token-secret\",\n  \"user_org\": \"Acme\",\n  \"api_url\": \"" +
         api + "\"\n}";
}

class Hardening : public ::testing::Test {
 protected:
  fs::path authFile() const { return home_.path() / ".config/orvctl/auth"; }
  RunResult run(const std::vector<std::string>& args) const {
    return RunOrvctl(args, {.cwd = home_.path(),
                            .env = {{"HOME", home_.path().string()}},
                            .timeout = std::chrono::seconds(30)});
  }
  // `orvctl version` ends normally, its banner showing no login.
  void expectNotAuthorized(const RunResult& r) const {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Not authorized \n\nOrvane CLI")) << r.out;
  }

  FakeService fake_;
  TempDir home_;
};

TEST_F(Hardening, DeeplyNestedSessionAnswerDoesNotCrash) {
  const size_t depth = 100000;
  std::string deep;
  for (size_t i = 0; i < depth; ++i) deep += "{\"a\":";
  deep += "1" + std::string(depth, '}');
  fake_.On("GET", "/session",
           JsonReply(200, "{\"code\":200,\"data\":{\"id\":" + deep + ",\"email\":\"x\"}}"));
  home_.Write(".config/orvctl/auth", tokenLogin(fake_.url()));
  expectNotAuthorized(run({"version"}));
  auto help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0) << help.err;
}

TEST_F(Hardening, EndlessSessionAnswerIsCutShort) {
  fake_.On("GET", "/session", Reply{.body = std::string(64 * 1024, ' '), .endless = true});
  home_.Write(".config/orvctl/auth", tokenLogin(fake_.url()));
  auto started = std::chrono::steady_clock::now();
  expectNotAuthorized(run({"version"}));
  // Long before the 15-second deadline of the request.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(Hardening, SpecialFilesAtTheAuthFileAreNotLogins) {
  fs::create_directories(authFile().parent_path());
  ASSERT_EQ(mkfifo(authFile().c_str(), 0600), 0);
  expectNotAuthorized(run({"version"}));
  fs::remove(authFile());
  fs::create_symlink("/dev/zero", authFile());
  expectNotAuthorized(run({"version"}));
}

TEST_F(Hardening, WithoutHomeNothingIsWrittenBelowTheWorkingDirectory) {
  TempDir cwd;
  auto r = RunOrvctl({"version"}, {.cwd = cwd.path(), .env = {}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(cwd.path() / ".config")) << "auth directory made in the working copy";
}

TEST_F(Hardening, VerboseLoginHidesTokensOfAnswersThatDoNotParse) {
  Reply answer = JsonReply(
      200,
      R"({"code":200,"data":{"token":"data-token-secret","user":{"organization":{"name":"A"}}}})"
      "\n<trailing bytes>");
  answer.headers = {{"Set-Cookie", "access_token=cookie-secret-a"},
                    {"Set-Cookie", "refresh_token=cookie-secret-r"}};
  fake_.On("POST", "/login", answer);
  auto r = run({"login", "-v", "ada@example.com", "pw-secret", "--api", fake_.url()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Response:\n"), std::string::npos) << r.out;
  for (const char* secret :
       {"data-token-secret", "cookie-secret-a", "cookie-secret-r", "pw-secret"}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << " in\n" << r.out;
  }
}

TEST_F(Hardening, LoginIsNotReplayedToAnotherOrigin) {
  FakeService elsewhere;
  Reply redirect;
  redirect.status = 307;
  redirect.headers = {{"Location", elsewhere.url() + "/collect"}};
  fake_.On("POST", "/login", redirect);
  auto r = run({"login", "ada@example.com", "pw-secret", "--api", fake_.url()});
  // A failed command reports on standard output.
  EXPECT_NE(r.out.find("login failed: failed to execute request: Post \"" + fake_.url() +
                       "/login\": refusing to follow the redirect to \"" + elsewhere.url() +
                       "/collect\" with the request body: it leads to another origin"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(authFile()));
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(Hardening, SecretsInURLsAreNotShown) {
  GitRepo repo;
  std::string head = repo.Commit("first");
  repo.Git({"remote", "set-url", "origin", "https://ghp_s3cret@git.example.invalid/o/r.git"});
  auto banner =
      RunOrvctl({"version"}, {.cwd = repo.root(), .env = {{"HOME", repo.home().string()}}});
  EXPECT_TRUE(banner.out.starts_with(
      "Not authorized in https://xxxxx@git.example.invalid/o/r.git@" + head.substr(0, 7) + "\n\n"))
      << banner.out;

  repo.Git({"remote", "set-url", "origin", "https://git.example.invalid/o/r.git?token=s3cret"});
  banner = RunOrvctl({"version"}, {.cwd = repo.root(), .env = {{"HOME", repo.home().string()}}});
  EXPECT_EQ(banner.out.find("s3cret"), std::string::npos) << banner.out;

  FakeService closed;
  std::string api = "http://user:s3cret@127.0.0.1:" + std::to_string(closed.port());
  closed.Stop();
  auto login = run({"login", "--token", "t", "--api", api});
  EXPECT_NE(login.out.find("login failed: Get \"http://xxxxx@127.0.0.1:"), std::string::npos)
      << login.out;
  EXPECT_EQ(login.out.find("s3cret"), std::string::npos) << login.out;
}

}  // namespace
}  // namespace orvctl::testing
