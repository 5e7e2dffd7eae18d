/*
 * Drives login, the session request and the lookup of an authorization token through the curl
 * client against test servers, then checks the requests received, the printed text and the auth
 * file left behind. LoginTest provides the server, a temporary home directory and a scripted
 * environment; AuthorizationTest adds access tokens with a chosen time left. Tests that need a
 * stored login write it with SaveTokens and then let GetAuthorizationToken use it, refresh it or
 * refuse it. Error texts are part of what is checked, including the prefixes added as a failure
 * passes up through the calls.
 */
#include "orvctl/login/login.h"

#include <memory>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "orvctl/api/run_session.h"
#include "orvctl/http/curl_client.h"
#include "orvctl/login/authorization.h"
#include "orvctl/login/login_cmd.h"
#include "orvctl/login/token_store.h"
#include "tests/support/fake_env.h"
#include "tests/support/fake_service.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_jwt.h"

namespace orvctl::login {
namespace {

using orvctl::testing::FakeService;
using orvctl::testing::JsonReply;
using orvctl::testing::MakeTestJwt;
using orvctl::testing::RawHttpServer;
using orvctl::testing::ReadFile;
using orvctl::testing::Reply;
using orvctl::testing::ScriptedEnv;
using orvctl::testing::TempDir;

// The session answer holds the user directly under "data", while the login answer below nests it
// under "data.user". Both carry the organization name that ends up in the store's user_org.
constexpr char kUserAnswer[] =
    R"({"code":200,"data":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","email":"ada@example.com","organization":{"name":"Acme"}}})";
// The token in this body differs from the cookie values used in the tests, so a login that stored
// the body's token instead of the cookies would be noticed.
constexpr char kLoginAnswer[] =
    R"({"code":200,"data":{"token":"data-token-secret","user":{"email":"ada@example.com","organization":{"name":"Acme"}}}})";

// Takes a list of pairs and not a map because the order of the cookies matters and a name may
// occur twice. Each pair becomes a Set-Cookie header of its own.
Reply loginReply(const std::vector<std::pair<std::string, std::string>>& cookies,
                 std::string body = kLoginAnswer) {
  Reply reply = JsonReply(200, std::move(body));
  for (const auto& [name, value] : cookies) {
    reply.headers.emplace_back("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly", name, value));
  }
  return reply;
}

class LoginTest : public ::testing::Test {
 protected:
  // A fresh run's session, nothing asked yet.
  api::RunSession& session(bool verbose = false) {
    // The fixture owns the sessions through pointers, so a reference handed out earlier stays
    // valid when the vector grows. A new session per call keeps one case's state out of the next,
    // while the environment and the HTTP client are shared.
    sessions_.push_back(std::make_unique<api::RunSession>(t_.env, http_));
    sessions_.back()->set_verbose(verbose);
    return *sessions_.back();
  }
  // Puts the auth file under the temporary directory. AuthFileLocation looks at XDG_CONFIG_HOME
  // first, so authFile() below matches only while that variable is unset or empty.
  void SetUp() override { t_.vars["HOME"] = home_.path().string(); }
  std::filesystem::path authFile() const { return home_.path() / ".config/orvctl/auth"; }
  base::Deadline deadline() const { return base::Deadline::In(base::kRequestTimeout); }
  // Fills in the fake service's address, so commands built here reach fake_; tests that need
  // another API URL build LoginCmd themselves.
  LoginCmd cmd(std::string email, std::string password, std::string token = "") const {
    return LoginCmd{std::move(email), std::move(password), std::move(token), fake_.url()};
  }

  FakeService fake_;
  TempDir home_;
  ScriptedEnv t_;
  std::shared_ptr<base::HttpClient> http_ = http::NewCurlClient();
  // Declared last so that the sessions are destroyed first, before the environment and the client
  // they were built from.
  std::vector<std::unique_ptr<api::RunSession>> sessions_;
};

TEST_F(LoginTest, CredentialLoginStoresTheCookieTokens) {
  // The cookies go out in this order, so the last access_token is the one to keep.
  RawHttpServer server(
      loginReply({{"access_token", "a1"}, {"refresh_token", "r1"}, {"access_token", "a2"}}));
  // White space around the email and the password is trimmed, but the space inside the password
  // stays: "  pass word \n" is sent as "pass word".
  LoginCmd login{" ada@example.com ", "  pass word \n", "", server.url()};
  ASSERT_TRUE(login.Run(session()));
  EXPECT_EQ(t_.out.str(), "Login successful as 'ada@example.com'\n");
  auto store = LoadTokens(t_.env);
  ASSERT_TRUE(store.has_value());
  // A credential login leaves user_token empty. The organization comes from the answer's body, the
  // two tokens from its cookies.
  EXPECT_EQ(*store, (TokenStore{"a2", "r1", "", "Acme", server.url()}));

  auto sent = server.requests().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/login");
  EXPECT_EQ(sent.body, R"({"email":"ada@example.com","password":"pass word"})");
  EXPECT_EQ(sent.Header("Content-Type"), "application/json");
  // The credentials travel in the body alone; a login request carries no authorization from an
  // earlier login.
  EXPECT_FALSE(sent.Header("Authorization").has_value());
  EXPECT_FALSE(sent.Header("Cookie").has_value());
}

TEST_F(LoginTest, TokenLoginWinsOverCredentialsAndAsksForTheSession) {
  fake_.On("GET", "/session", JsonReply(200, kUserAnswer));
  // Email and password are valid here too, so the single GET /session seen below shows that the
  // token took precedence and that POST /login was not tried.
  ASSERT_TRUE(cmd("ada@example.com", "pw", "  api-token ").Run(session(true)));
  EXPECT_EQ(t_.out.str(), "Token login successful for API '" + fake_.url() + "'\n");
  // The access and refresh tokens stay empty, which is how a stored token login differs from a
  // credential login.
  EXPECT_EQ(LoadTokens(t_.env).value(), (TokenStore{"", "", "api-token", "Acme", fake_.url()}));
  auto sent = fake_.requests();
  ASSERT_EQ(sent.size(), 1u);
  // The trimmed token goes out twice: bare in Authorization, without a scheme word in front, and
  // as the access_token cookie.
  EXPECT_EQ(sent[0].Header("Authorization"), "api-token");
  EXPECT_EQ(sent[0].Header("Cookie"), "access_token=api-token");
}

TEST_F(LoginTest, CommandChecks) {
  // The HTTP status is 200 and the refusal stands only in the envelope's "code", so the last case
  // passes only if that code is examined.
  fake_.On("POST", "/login", JsonReply(200, R"({"code":401,"error":"bad"})"));
  struct Case {
    const char* name;
    LoginCmd cmd;
    std::string message;
  } cases[] = {
      {"blank api", LoginCmd{"a@b", "p", "", " \t"}, "API URL cannot be empty"},
      {"nothing", LoginCmd{"", "", "", "http://x"},
       "either --token or both <email> and <password> must be provided"},
      {"blank password", LoginCmd{"a@b", "   ", "", "http://x"},
       "either --token or both <email> and <password> must be provided"},
      {"blank email", LoginCmd{" ", "p", "", "http://x"},
       "either --token or both <email> and <password> must be provided"},
      {"wrong credentials", cmd("a@b", "p"), "login failed: failed to login: wrong credentials"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = c.cmd.Run(session());
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), c.message);
  }
  // A failed login must neither create the auth file nor print a success line.
  EXPECT_FALSE(std::filesystem::exists(authFile()));
  EXPECT_EQ(t_.out.str(), "");

  // Login makes its own checks with more specific messages. The command rejects the same blanks
  // earlier, so they are reached here by calling Login directly.
  auto blank = Login(session(), deadline(), " ", "p", "", fake_.url());
  EXPECT_EQ(blank.error().message(), "invalid email: email cannot be empty");
  auto no_password = Login(session(), deadline(), "a@b", "", "", fake_.url());
  EXPECT_EQ(no_password.error().message(), "password cannot be empty");
}

// Both cookies must be present and not empty. An envelope code of 401 or 500 gives "wrong
// credentials" even when usable cookies came along, so the code is judged before the cookies. The
// HTML page with status 502 is reported as a JSON error at byte 1, not as an HTTP failure.
TEST_F(LoginTest, LoginAnswers) {
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  } cases[] = {
      {"no refresh cookie", loginReply({{"access_token", "a"}}),
       "failed to extract tokens from response"},
      {"empty refresh cookie", loginReply({{"access_token", "a"}, {"refresh_token", ""}}),
       "failed to extract tokens from response"},
      {"code 401", JsonReply(401, R"({"code":401,"error":"nope"})"),
       "failed to login: wrong credentials"},
      {"code 500 despite cookies",
       loginReply({{"access_token", "a"}, {"refresh_token", "r"}}, R"({"code":500})"),
       "failed to login: wrong credentials"},
      {"html", Reply{.status = 502, .body = "<html></html>", .content_type = "text/html"},
       "failed to decode response: invalid JSON at byte 1: expected a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the route's answer again for each case; the loop relies on the newer answer replacing
    // the one before.
    fake_.On("POST", "/login", c.reply);
    auto credentials = AuthenticateWithCreds(session(), deadline(), fake_.url(), "a@b", "p");
    ASSERT_FALSE(credentials.has_value());
    EXPECT_EQ(credentials.error().message(), c.message);
  }

  // Starting a server and stopping it gives an address where nothing listens. The URL is taken
  // before Stop() while the server still runs.
  FakeService gone;
  std::string url = gone.url();
  gone.Stop();
  auto refused = AuthenticateWithCreds(session(), deadline(), url, "a@b", "p");
  ASSERT_FALSE(refused.has_value());
  // Only the start of the message is compared, because the rest is the transport's own description
  // of the failure.
  EXPECT_TRUE(refused.error().message().starts_with("failed to execute request: Post \"" + url +
                                                    "/login\": "))
      << refused.error().message();
}

TEST_F(LoginTest, VerboseLoginShowsNoSecret) {
  fake_.On("POST", "/login",
           loginReply({{"access_token", "cookie-access-secret"},
                       {"refresh_token", "cookie-refresh-secret"}}));
  ASSERT_TRUE(cmd("ada@example.com", "password-secret").Run(session(true)));
  std::string out = t_.out.str();
  // Masking replaces the value and keeps the key, the email and the cookie attributes, so the
  // verbose trace remains useful for finding a problem.
  EXPECT_NE(out.find(R"({"email":"ada@example.com","password":"****"})"), std::string::npos) << out;
  EXPECT_NE(out.find("Set-Cookie: access_token=****; Path=/; HttpOnly"), std::string::npos) << out;
  EXPECT_NE(out.find("Set-Cookie: refresh_token=****; Path=/; HttpOnly"), std::string::npos);
  EXPECT_NE(out.find(R"("token":"****")"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("Login successful as 'ada@example.com'\n"));
  // Each secret has a distinct text, so a failure names the one that leaked. Searching the whole
  // output also covers places the checks above do not look at.
  for (const char* secret :
       {"password-secret", "cookie-access-secret", "cookie-refresh-secret", "data-token-secret"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }
}

// A 404 is decided by the HTTP status even though its body is a valid user, while a 403 with the
// same body succeeds. A code of 401 inside an HTTP 200 answer still means that the user has to log
// in.
TEST_F(LoginTest, SessionRules) {
  struct Case {
    const char* name;
    Reply reply;
    std::string message;  // "" for success
  } cases[] = {
      {"ok", JsonReply(200, kUserAnswer), ""},
      {"HTTP 403 is decoded like any other", JsonReply(403, kUserAnswer), ""},
      {"404", JsonReply(404, kUserAnswer), "failed to do request: target not found 404"},
      {"envelope 401", JsonReply(200, R"({"code":401})"),
       "please authorize yourself with your credentials"},
      {"html", Reply{.body = "<html>", .content_type = "text/html"},
       "invalid JSON at byte 1: expected a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.On("GET", "/session", c.reply);
    auto user = api::Session(session(), deadline(), api::AuthToken{"tok", fake_.url(), ""});
    if (c.message.empty()) {
      ASSERT_TRUE(user.has_value()) << user.error().message();
      EXPECT_EQ(user->email, "ada@example.com");
    } else {
      ASSERT_FALSE(user.has_value());
      EXPECT_EQ(user.error().message(), c.message);
    }
  }
}

class AuthorizationTest : public LoginTest {
 protected:
  // Counts from the scripted clock, not the real one, so a slow test run cannot shift the result.
  // With the 60-second margin of TokenLifetime, 30 seconds left calls for a refresh and 120
  // seconds left does not. Cutting exp to whole seconds loses less than a second, too little to
  // matter for those values.
  std::string jwtExpiringIn(std::chrono::seconds left) const {
    auto exp = std::chrono::duration_cast<std::chrono::seconds>((t_.now + left).time_since_epoch())
                   .count();
    // The number is written without quotes because TokenLifetime rejects an exp that is a string.
    return MakeTestJwt(R"({"sub":"ada","exp":)" + std::to_string(exp) + "}");
  }
};

TEST_F(AuthorizationTest, NotLoggedIn) {
  // The temporary home has no auth file yet, so the message of LoadTokens comes back with the
  // caller's prefix in front.
  auto token = GetAuthorizationToken(session());
  ASSERT_FALSE(token.has_value());
  EXPECT_EQ(token.error().message(), "failed to load tokens: not logged in");
}

// The API token is no JSON Web Token and would fail the lifetime check, so its success shows that
// the check is skipped when there is no access token. The stored API URL "u" is no real address,
// so an attempted refresh would fail the case.
TEST_F(AuthorizationTest, UsesTokensThatDoNotNeedARefresh) {
  std::string fresh = jwtExpiringIn(std::chrono::seconds(120));
  struct Case {
    const char* name;
    TokenStore store;
    std::string token;
  } cases[] = {
      {"API token, never checked", {"", "", "api-token", "Acme", "u"}, "api-token"},
      {"access token 120 s ahead", {fresh, "r", "", "Acme", "u"}, fresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& s = c.store;
    ASSERT_TRUE(
        SaveTokens(t_.env, s.access_token, s.refresh_token, s.user_token, s.user_org, s.api_url));
    auto token = GetAuthorizationToken(session());
    ASSERT_TRUE(token.has_value()) << token.error().message();
    EXPECT_EQ(token->token, c.token);
    EXPECT_EQ(token->api_url, "u");
    EXPECT_EQ(token->user_org, "Acme");
  }
  EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(AuthorizationTest, RefreshesAnAccessTokenAboutToExpire) {
  std::string old_token = jwtExpiringIn(std::chrono::seconds(30));
  // A user token beside an access token still means a credential login; the refresh clears it.
  ASSERT_TRUE(SaveTokens(t_.env, old_token, "refresh-1", "stale-user-token", "Acme", fake_.url()));
  // The body's data is not used; the new access token is taken from the cookie set on the next
  // line.
  Reply refreshed = JsonReply(200, R"({"code":200,"data":"ignored"})");
  refreshed.headers = {{"Set-Cookie", "access_token=new-access; Path=/"}};
  fake_.On("POST", "/token/refresh", refreshed);

  auto token = GetAuthorizationToken(session());
  ASSERT_TRUE(token.has_value()) << token.error().message();
  EXPECT_EQ(token->token, "new-access");
  // The answer brought no new refresh token, so the old one is kept, along with the organization
  // and the API URL. SaveTokens writes all five values, so the refresh has to pass these on.
  EXPECT_EQ(LoadTokens(t_.env).value(),
            (TokenStore{"new-access", "refresh-1", "", "Acme", fake_.url()}));
  auto sent = fake_.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"refresh_token":"refresh-1"})");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
  // The old access token is not sent along; the refresh token in the body is the sole credential.
  EXPECT_FALSE(sent[0].Header("Authorization").has_value());
  EXPECT_FALSE(sent[0].Header("Cookie").has_value());
  EXPECT_EQ(t_.out.str(), "");
}

TEST_F(AuthorizationTest, AnApiOverrideServesOnlyTheStoredService) {
  const std::string stored_api = fake_.url() + "/";  // written so by an earlier version
  // With 30 seconds left this token would need a refresh. That no request arrives in the first
  // half therefore shows that the service is compared before the refresh starts.
  ASSERT_TRUE(SaveTokens(t_.env, jwtExpiringIn(std::chrono::seconds(30)), "refresh-1", "", "Acme",
                         stored_api));
  const std::string before = ReadFile(authFile());
  t_.vars[kApiVariable] = "https://other.invalid/api/";
  auto refused = GetAuthorizationToken(session());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "the stored login is for " + fake_.url() +
                " and ORVCTL_API names https://other.invalid/api: set ORVCTL_TOKEN to an API "
                "token for https://other.invalid/api, or log in there with \"orvctl login --api "
                "https://other.invalid/api\"");
  // The same kind as LoadTokens gives when there is no auth file, so a caller can handle both as a
  // missing login.
  EXPECT_EQ(refused.error().kind(), ErrorKind::kNoLogin);
  EXPECT_TRUE(fake_.requests().empty());
  // The text still has the stored trailing slash, since LoadTokens removes it from the returned
  // value and not from the file.
  EXPECT_EQ(ReadFile(authFile()), before);

  // Naming the stored service, with or without the slash, changes nothing.
  t_.vars[kApiVariable] = " " + fake_.url() + " ";
  Reply refreshed = JsonReply(200, R"({"code":200,"data":""})");
  refreshed.headers = {{"Set-Cookie", "access_token=new-access; Path=/"}};
  fake_.On("POST", "/token/refresh", refreshed);
  auto token = GetAuthorizationToken(session());
  ASSERT_TRUE(token.has_value()) << token.error().message();
  EXPECT_EQ(token->api_url, fake_.url());
  // Had the stored slash been kept, joining the URL and the path would have given
  // "//token/refresh".
  EXPECT_EQ(fake_.requests().at(0).target, "/token/refresh");
  EXPECT_EQ(LoadTokens(t_.env).value().api_url, fake_.url());
}

TEST_F(AuthorizationTest, FailedRefreshLeavesTheAuthFileAlone) {
  // Expired ten seconds ago, so each case below has to attempt a refresh.
  ASSERT_TRUE(SaveTokens(t_.env, jwtExpiringIn(std::chrono::seconds(-10)), "refresh-1", "", "Acme",
                         fake_.url()));
  const std::string before = ReadFile(authFile());
  Reply no_cookie = JsonReply(200, R"({"code":200,"data":""})");
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  } cases[] = {
      {"refused", JsonReply(401, R"({"code":401})"),
       "failed to refresh tokens: failed to login: wrong credentials"},
      {"no cookie", no_cookie, "failed to refresh tokens: failed to extract token from response"},
      {"html", Reply{.status = 500, .body = "<html>", .content_type = "text/html"},
       "failed to refresh tokens: failed to decode response: invalid JSON at byte 1: expected a "
       "value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.On("POST", "/token/refresh", c.reply);
    auto token = GetAuthorizationToken(session());
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error().message(), c.message);
    // The stored refresh token must survive a failed attempt, so that a later run can try again
    // without a new login.
    EXPECT_EQ(ReadFile(authFile()), before);
  }
}

// A stored access token whose expiry cannot be read is an error and does not lead to a refresh,
// although a refresh token is present. The empty request list at the end confirms it.
TEST_F(AuthorizationTest, BadAccessTokens) {
  struct Case {
    std::string access_token, message;
  } cases[] = {
      {"not-a-jwt",
       "failed to check token lifetime: failed to parse token: token contains an "
       "invalid number of segments"},
      {MakeTestJwt(R"({"exp":"soon"})"),
       "failed to check token lifetime: invalid exp claim in token"},
      {MakeTestJwt(R"({"sub":"x"})"), "failed to check token lifetime: invalid exp claim in token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.access_token);
    ASSERT_TRUE(SaveTokens(t_.env, c.access_token, "r", "", "o", fake_.url()));
    auto token = GetAuthorizationToken(session());
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error().message(), c.message);
  }
  EXPECT_TRUE(fake_.requests().empty());
}

}  // namespace
}  // namespace orvctl::login
