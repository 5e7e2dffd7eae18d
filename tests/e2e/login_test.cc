// `orvctl login`, the auth file it writes, the token refresh and the user half of the banner,
// run as a user would against a fake service.

#include <algorithm>
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/fake_service.h"
#include "tests/support/git_fixture.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_jwt.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

// The service's answer to GET /session. Its e-mail is what the banner prints after "Logged in as",
// and its organization name is what a token login stores as user_org, so the expected texts below
// depend on both.
constexpr char kSession[] =
    R"({"code":200,"data":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","email":"ada@example.com","organization":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAW","name":"Acme"}}})";
// The answer to POST /login. It carries a token in its data as well, but the tests expect the
// stored tokens to come from the cookies; the value here must turn up neither in the auth file nor
// in verbose output.
constexpr char kLoginAnswer[] =
    R"({"code":200,"data":{"token":"data-token-secret","user":{"email":"ada@example.com","organization":{"name":"Acme"}}}})";

// Takes the reply by value, so the caller's copy stays as it was. Each cookie becomes a Set-Cookie
// header of its own, in the order given, and a repeated cookie name is kept twice.
Reply withCookies(Reply reply, const std::vector<std::string>& cookies) {
  for (const auto& cookie : cookies) reply.headers.emplace_back("Set-Cookie", cookie);
  return reply;
}

// Masks off the file type and keeps the permission bits: a regular file's 0100600 becomes 0600.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Serves both as the input for stored logins and as the exact text a login must write: this key
// order, two spaces of indent and no newline at the end. The values are not escaped, so pass none
// that holds a quote or a backslash.
std::string authText(const std::string& access, const std::string& refresh, const std::string& user,
                     const std::string& org, const std::string& api) {
  return "{\n  \"access_token\": \"" + access + "\",\n  \"refresh_token\": \"" + refresh +
         "\",\n  \"user_token\": \"" + user + "\",\n  \"user_org\": \"" + org +
         "\",\n  \"api_url\": \"" + api + "\"\n}";
}

// GoogleTest builds this fixture anew for each test, so no login, recorded request or reply is
// carried from one test to the next. Within a test the home directory persists between runs, which
// lets a second run find the auth file of the first.
class Login : public ::testing::Test {
 protected:
  fs::path authFile() const { return home_.path() / ".config/orvctl/auth"; }
  RunResult run(const std::vector<std::string>& args,
                std::map<std::string, std::string> extra_env = {}) const {
    std::map<std::string, std::string> env = {{"HOME", home_.path().string()}};
    // merge() adds only keys that are not there yet, so a HOME in extra_env would be ignored and
    // the run stays inside the temporary home.
    env.merge(extra_env);
    return RunOrvctl(args, {.cwd = home_.path(), .env = env});
  }
  void store(const std::string& text) const { home_.Write(".config/orvctl/auth", text); }

  FakeService fake_;
  TempDir home_;
};

TEST_F(Login, WithEmailAndPassword) {
  // The cookies go out in this order, so the last access_token is the one to keep.
  RawHttpServer server(withCookies(JsonReply(200, kLoginAnswer),
                                   {"access_token=acc-1; Path=/; HttpOnly",
                                    "refresh_token=ref-1; Path=/", "access_token=acc-2; Path=/"}));
  // The password is trimmed at both ends but keeps its inner blank: "  pass word  " is sent as
  // "pass word".
  auto r = run({"login", "ada@example.com", "  pass word  ", "--api", server.url()});
  EXPECT_EQ(r.exit_code, 0);
  // The banner is printed before the command does its work, so a first login still starts with
  // "Not authorized".
  EXPECT_EQ(r.out, "Not authorized \n\nLogin successful as 'ada@example.com'\n");
  EXPECT_EQ(r.err, "");
  auto sent = server.requests();
  // One request in all: with no auth file the banner has no session to check.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/login");
  EXPECT_EQ(sent[0].body, R"({"email":"ada@example.com","password":"pass word"})");
  // A password login leaves user_token empty; that field is filled by a token login only. The
  // organization comes from the user object in the answer.
  EXPECT_EQ(ReadFile(authFile()), authText("acc-2", "ref-1", "", "Acme", server.url()));
  EXPECT_EQ(modeOf(authFile()), 0600u);
}

TEST_F(Login, WithTokenUnderXdgConfigHome) {
  TempDir xdg;
  fake_.On("GET", "/session", JsonReply(200, kSession));
  // The token wins over e-mail and password given beside it.
  auto r = run({"login", "ada@example.com", "pw", "-t", " api-token ", "-a", fake_.url()},
               {{"XDG_CONFIG_HOME", xdg.path().string()}});
  EXPECT_EQ(r.out, "Not authorized \n\nToken login successful for API '" + fake_.url() + "'\n");
  // The same ".config/orvctl/auth" is appended to XDG_CONFIG_HOME as to HOME, so ".config" appears
  // below the XDG directory too.
  fs::path file = xdg.path() / ".config/orvctl/auth";
  // Here the token lands in user_token, trimmed, and the two cookie tokens stay empty.
  EXPECT_EQ(ReadFile(file), authText("", "", "api-token", "Acme", fake_.url()));
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_FALSE(fs::exists(authFile()));
  auto requests = fake_.requests();
  // A single request to /session shows that the e-mail and password were not sent anywhere.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/session");
  // The token is the whole header value, with no scheme word before it.
  EXPECT_EQ(requests[0].Header("Authorization"), "api-token");

  // The next run's banner names the token's user.
  auto next = run({"version"}, {{"XDG_CONFIG_HOME", xdg.path().string()}});
  EXPECT_TRUE(next.out.starts_with("Logged in as ada@example.com \n\nOrvane CLI ")) << next.out;
}

TEST_F(Login, Failures) {
  // An empty login or session means the case sets no reply for that path; line is the whole output
  // after the banner. The first two cases must fail before any request is made, so they bring an
  // --api value of their own.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<Reply> login, session;
    std::string line;
  } cases[] = {
      {"nothing to log in with",
       {"login", "--api", "http://127.0.0.1:1"},
       {},
       {},
       "either --token or both <email> and <password> must be provided"},
      {"blank API URL", {"login", "a@b", "p", "--api", "  "}, {}, {}, "API URL cannot be empty"},
      {"no refresh cookie",
       {"login", "a@b", "p"},
       withCookies(JsonReply(200, kLoginAnswer), {"access_token=a"}),
       {},
       "login failed: failed to extract tokens from response"},
      {"code 401",
       {"login", "a@b", "p"},
       JsonReply(401, R"({"code":401,"error":"no"})"),
       {},
       "login failed: failed to login: wrong credentials"},
      {"code 500",
       {"login", "a@b", "p"},
       withCookies(JsonReply(500, R"({"code":500})"), {"access_token=a", "refresh_token=r"}),
       {},
       "login failed: failed to login: wrong credentials"},
      {"session answered with HTML",
       {"login", "--token", "t"},
       {},
       Reply{.body = "<html>", .content_type = "text/html"},
       "login failed: invalid JSON at byte 1: expected a value"},
      {"session refused",
       {"login", "--token", "t"},
       {},
       JsonReply(200, R"({"code":401})"),
       "login failed: please authorize yourself with your credentials"},
  };
  // Not const, because the loop appends the service's address to the arguments. It cannot stand in
  // the table's rows without being repeated in each.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.login) fake_.On("POST", "/login", *c.login);
    if (c.session) fake_.On("GET", "/session", *c.session);
    if (std::find(c.args.begin(), c.args.end(), "--api") == c.args.end()) {
      c.args.insert(c.args.end(), {"--api", fake_.url()});
    }
    auto r = run(c.args);
    // A failed login is a failure, also when the service refused the token given.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Not authorized \n\n" + c.line + "\n");
    // Besides being the rule under test, this keeps the cases independent: a file left behind
    // would change the next case's banner.
    EXPECT_FALSE(fs::exists(authFile()));
  }
}

TEST_F(Login, VerboseOutputShowsNoSecret) {
  fake_.On(
      "POST", "/login",
      withCookies(JsonReply(200, kLoginAnswer), {"access_token=cookie-access-secret; Path=/",
                                                 "refresh_token=cookie-refresh-secret; Path=/"}));
  auto r = run({"-v", "login", "ada@example.com", "password-secret", "--api", fake_.url()});
  // The dumps must be present, or the search for secrets below would pass merely because nothing
  // was printed.
  EXPECT_NE(r.out.find("Request:\nPOST /login HTTP/1.1\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Content-Type: application/json\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Response:\nHTTP/1.1 200 OK\r\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Login successful as 'ada@example.com'\n")) << r.out;
  // One secret for each way out: the request body, two response cookies and the response body.
  for (const char* secret :
       {"password-secret", "cookie-access-secret", "cookie-refresh-secret", "data-token-secret"}) {
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << " in\n" << r.out;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << secret;
  }

  // The banner's session check and refresh stay quiet even with -v.
  store(authText(TestJwtExpiringIn(std::chrono::seconds(30)), "refresh-secret", "", "Acme",
                 fake_.url()));
  // The stored token has 30 seconds left, so the banner calls this before the session check.
  fake_.On("POST", "/token/refresh",
           withCookies(JsonReply(200, R"({"code":200})"), {"access_token=fresh-secret"}));
  fake_.On("GET", "/session", JsonReply(200, kSession));
  auto banner = run({"-v", "version"});
  EXPECT_TRUE(banner.out.starts_with("Logged in as ada@example.com \n\nOrvane CLI ")) << banner.out;
  // One search covers both the old refresh token and the new access token, as each contains this
  // word.
  EXPECT_EQ(banner.out.find("secret"), std::string::npos) << banner.out;
}

// With 30 seconds left the token is renewed first and the session is then checked with the new
// one. The next test uses 120 seconds and expects no renewal, so the limit lies somewhere between
// the two.
TEST_F(Login, BannerRefreshesATokenAboutToExpire) {
  std::string expiring = TestJwtExpiringIn(std::chrono::seconds(30));
  store(authText(expiring, "ref-1", "", "Acme", fake_.url()));
  fake_.On("POST", "/token/refresh",
           withCookies(JsonReply(200, R"({"code":200,"data":"x"})"), {"access_token=acc-new"}));
  fake_.On("GET", "/session", JsonReply(200, kSession));

  auto r = run({"version"});
  EXPECT_TRUE(r.out.starts_with("Logged in as ada@example.com \n\n")) << r.out;
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/token/refresh");
  EXPECT_EQ(requests[0].body, R"({"refresh_token":"ref-1"})");
  // The refresh token travels in the body alone; the expiring access token is not sent along.
  EXPECT_FALSE(requests[0].Header("Authorization").has_value());
  EXPECT_EQ(requests[1].path, "/session");
  EXPECT_EQ(requests[1].Header("Authorization"), "acc-new");
  // The answer set no refresh_token cookie, so ref-1 has to survive the rewrite. Losing it would
  // make the next refresh impossible.
  EXPECT_EQ(ReadFile(authFile()), authText("acc-new", "ref-1", "", "Acme", fake_.url()));
  EXPECT_EQ(modeOf(authFile()), 0600u);
}

TEST_F(Login, BannerUsesATokenWithTimeLeft) {
  std::string fresh = TestJwtExpiringIn(std::chrono::seconds(120));
  std::string text = authText(fresh, "ref-1", "", "Acme", fake_.url());
  store(text);
  fake_.On("GET", "/session", JsonReply(200, kSession));
  auto r = run({"version"});
  EXPECT_TRUE(r.out.starts_with("Logged in as ada@example.com \n\n")) << r.out;
  auto requests = fake_.requests();
  // Only the session check is sent; a second request would mean a needless refresh.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Authorization"), fresh);
  EXPECT_EQ(ReadFile(authFile()), text);
}

TEST_F(Login, BannerSaysNotAuthorizedAndTheProgramGoesOn) {
  // The cases go from a missing or unreadable file, over tokens whose expiry cannot be read, to a
  // service that refuses, answers nonsense or cannot be reached. Each must cost the user only the
  // greeting, not the command.
  struct Case {
    const char* name;
    std::string auth_file;  // "" for none
    std::optional<Reply> refresh, session;
  } cases[] = {
      {"no login", "", {}, {}},
      {"corrupt auth file", "{\"access_token\": ", {}, {}},
      {"token that is not a JWT", authText("not-a-jwt", "r", "", "o", fake_.url()), {}, {}},
      {"exp as text",
       authText(testing::MakeTestJwt(R"({"exp":"soon"})"), "r", "", "o", fake_.url()),
       {},
       {}},
      {"refused refresh",
       authText(TestJwtExpiringIn(std::chrono::seconds(5)), "r", "", "o", fake_.url()),
       JsonReply(401, R"({"code":401})"),
       {}},
      {"refused session",
       authText("", "", "api-token", "o", fake_.url()),
       {},
       JsonReply(200, R"({"code":401})")},
      {"session answered with HTML",
       authText("", "", "api-token", "o", fake_.url()),
       {},
       Reply{.body = "<html>", .content_type = "text/html"}},
      {"service unreachable", authText("", "", "api-token", "o", "http://127.0.0.1:1"), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's file; removing one that does not exist is no error.
    fs::remove(authFile());
    if (!c.auth_file.empty()) store(c.auth_file);
    if (c.refresh) fake_.On("POST", "/token/refresh", *c.refresh);
    if (c.session) fake_.On("GET", "/session", *c.session);
    const std::string before = ReadFile(authFile());
    auto r = run({"version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.starts_with("Not authorized \n\nOrvane CLI ")) << r.out;
    // A login that could not be used is left byte for byte as it was, so a passing outage does not
    // log the user out.
    EXPECT_EQ(ReadFile(authFile()), before);
  }
}

// The banner has a user half and a repository half. A refused session may change only the first;
// the second still gives the origin and the first seven characters of the commit hash.
TEST(LoginBanner, RefusedSessionKeepsTheRepositoryHalf) {
  FakeService fake;
  fake.On("GET", "/session", JsonReply(200, R"({"code":401})"));
  GitRepo repo;
  std::string head = repo.Commit("first");
  fs::create_directories(repo.home() / ".config/orvctl");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // orvctl reads the file.
  std::ofstream(repo.home() / ".config/orvctl/auth")
      << authText("", "", "api-token", "o", fake.url());
  auto r = RunOrvctl({"version"}, {.cwd = repo.root(), .env = {{"HOME", repo.home().string()}}});
  EXPECT_TRUE(r.out.starts_with("Not authorized in " + repo.origin().string() + "@" +
                                head.substr(0, 7) + "\n\n"))
      << r.out;
}

}  // namespace
}  // namespace orvctl::testing
