#include "orvctl/api/run_session.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"
#include "tests/support/stub_http_client.h"

namespace orvctl::api {
namespace {

using orvctl::testing::ScriptedEnv;
using orvctl::testing::StubHttpClient;

constexpr char kSession[] = "http://api.test/session";
constexpr char kUser[] =
    R"({"code":200,"data":{"email":"dev@example.com","organization":{"name":"Acme"}}})";

class RunSessionTest : public ::testing::Test {
 protected:
  ScriptedEnv t_;
  std::shared_ptr<StubHttpClient> stub_ = std::make_shared<StubHttpClient>();
  int loads_ = 0;
};

// A stored login gives its organisation itself; the banner and the command then share one
// session check, and the login is loaded once however often it is asked for.
TEST_F(RunSessionTest, LoadsTheLoginOnceAndAsksTheSessionOnce) {
  RunSession session(t_.env, stub_, [this](RunSession&) -> Result<AuthToken> {
    ++loads_;
    return AuthToken{"tok", "http://api.test", "Acme"};
  });
  stub_->Register("GET", kSession, {200, "OK", {}, kUser});
  for (int i = 0; i < 3; ++i) {
    auto user = session.CurrentUser();
    ASSERT_TRUE(user) << user.error().message();
    EXPECT_EQ(user->email, "dev@example.com");
    ASSERT_TRUE(session.Token());
  }
  EXPECT_EQ(loads_, 1);
  ASSERT_EQ(stub_->requests().size(), 1u);
  EXPECT_EQ(stub_->requests()[0].headers,
            (base::Headers{{"Authorization", "tok"}, {"Cookie", "access_token=tok"}}));
}

// A token whose organisation is the session user's: the loader asks the session, and the banner
// reuses that answer.
TEST_F(RunSessionTest, ALoaderThatAsksTheSessionLeavesNothingToAskAgain) {
  RunSession session(t_.env, stub_, [this](RunSession& s) -> Result<AuthToken> {
    ++loads_;
    AuthToken token{"tok", "http://api.test", ""};
    auto user = s.SessionUser(token);
    if (!user) return Fail(user.error());
    token.user_org = user->organization.name;
    return token;
  });
  stub_->Register("GET", kSession, {200, "OK", {}, kUser});
  auto token = session.Token();
  ASSERT_TRUE(token) << token.error().message();
  EXPECT_EQ(token->user_org, "Acme");
  ASSERT_TRUE(session.CurrentUser());
  EXPECT_EQ(stub_->requests().size(), 1u);
  EXPECT_EQ(loads_, 1);
}

// Failures are kept too: a refused login is not tried again by the command after the banner.
TEST_F(RunSessionTest, FailuresAreAnsweredFromTheFirstAttempt) {
  RunSession session(t_.env, stub_, [this](RunSession&) -> Result<AuthToken> {
    ++loads_;
    return Fail(Error("failed to load tokens: not logged in", ErrorKind::kNoLogin));
  });
  for (int i = 0; i < 2; ++i) {
    auto user = session.CurrentUser();
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().message(), "failed to load tokens: not logged in");
    EXPECT_EQ(user.error().kind(), ErrorKind::kNoLogin);
  }
  EXPECT_EQ(loads_, 1);
  EXPECT_TRUE(stub_->requests().empty());

  RunSession refused(t_.env, stub_, [](RunSession&) -> Result<AuthToken> {
    return AuthToken{"t", "http://api.test", "o"};
  });
  stub_->Register("GET", kSession, {401, "", {}, R"({"code":401})"});
  for (int i = 0; i < 2; ++i) {
    auto user = refused.CurrentUser();
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().message(), "please authorize yourself with your credentials");
  }
  EXPECT_EQ(stub_->requests().size(), 1u);
}

TEST_F(RunSessionTest, WithoutALoaderNobodyIsLoggedIn) {
  RunSession session(t_.env, stub_);
  auto token = session.Token();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().kind(), ErrorKind::kNoLogin);
}

// With a document on standard output, everything else goes to standard error and nothing is
// asked.
TEST_F(RunSessionTest, SettingStandardOutputAsideKeepsItForTheDocument) {
  RunSession session(t_.env, stub_);
  std::ostream& document = session.SetAsideStandardOutput("--json asks no questions");
  *session.env().out << "list";
  document << "{}";
  EXPECT_EQ(t_.out.str(), "{}");
  EXPECT_EQ(t_.err.str(), "list");
  EXPECT_EQ(session.env().no_questions, "--json asks no questions");
}

}  // namespace
}  // namespace orvctl::api
