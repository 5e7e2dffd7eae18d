// Credentials kept off the disk and off the command line: ORVCTL_TOKEN and ORVCTL_API in place
// of the auth file, and the password, API token and secret values read from standard input.
// Credentials kept to the service they belong to and away from the programs orvctl starts, and
// values refused rather than changed on their way.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/pipeline_repo.h"
#include "tests/support/test_jwt.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

class Credentials : public PipelineRepo {};

TEST_F(Credentials, TheEnvironmentTokenNeedsNoAuthFile) {
  TempDir empty_home;
  const std::map<std::string, std::string> env = {{"HOME", empty_home.path().string()},
                                                  {"ORVCTL_TOKEN", "env-token"}};
  struct Case {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"sync", "--yes", "-f", "-r", "upstream"}, ""},
      {{"job", "-w", "nightly", "Binary=build/coreboot.rom"}, ""},
      {{"files", "add", "fw", "build/coreboot.rom", "--no-config"}, ""},
      {{"files", "get"}, ""},
      {{"files", "update", "fw", "build/coreboot.rom"}, ""},
      {{"files", "delete", "fw"}, ""},
      {{"secrets", "update", "K", "V", "-w", "nightly"}, ""},
      {{"secrets", "get", "-w", "nightly"}, ""},
      {{"integration", "add", "-s", "github:acme/other"}, ""},
      {{"integration", "update", "-s", "github:acme/fw"}, "1\n"},
      {{"integration", "delete"}, "1\ny\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    size_t before = fake_.requests().size();
    RunOptions options{.cwd = repo_.root(), .stdin_data = c.input};
    options.env = env;
    options.env["ORVCTL_API"] = fake_.url();
    options.env["PATH"] = bin().string() + ":/usr/bin:/bin";
    auto r = RunOrvctl(c.args, options);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with("Logged in as ada@example.com ")) << r.out;
    EXPECT_EQ(r.err.find("ORVCTL_TOKEN"), std::string::npos) << r.err;
    auto requests = fake_.requests();
    ASSERT_GT(requests.size(), before);
    for (size_t i = before; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].Header("Authorization"), "env-token") << requests[i].path;
    }
  }
  EXPECT_FALSE(fs::exists(empty_home.path() / ".config")) << "nothing is written to disk";
}

// Whatever the command, one run asks the service who its token belongs to once: the banner and
// the command (and, for ORVCTL_TOKEN, the organisation) share that answer. A run that prints a
// JSON document has no banner: with a stored login it asks nothing.
TEST_F(Credentials, OneSessionCheckARun) {
  const std::vector<std::vector<std::string>> commands = {
      {"version"},
      {"sync", "--yes", "-f", "-r", "upstream"},
      {"job", "-w", "nightly", "Binary=build/coreboot.rom"},
      {"files", "add", "fw", "build/coreboot.rom", "--no-config"},
      {"files", "get"},
      {"files", "get", "--json"},
      {"files", "update", "fw", "build/coreboot.rom"},
      {"files", "delete", "fw"},
      {"secrets", "update", "K", "V", "-w", "nightly"},
      {"secrets", "get", "-w", "nightly"},
      {"secrets", "get", "-w", "nightly", "--json"},
      {"integration", "add", "-s", "github:acme/other"},
      {"integration", "delete"},
  };
  for (bool environment : {false, true}) {
    std::map<std::string, std::string> env;
    if (environment) env = {{"ORVCTL_TOKEN", "env-token"}, {"ORVCTL_API", fake_.url()}};
    for (const auto& args : commands) {
      SCOPED_TRACE(::testing::PrintToString(args) + (environment ? " ORVCTL_TOKEN" : " stored"));
      const bool json = args.back() == "--json";
      size_t before = fake_.requests().size();
      RunOptions options{.cwd = repo_.root(), .stdin_data = "1\ny\n"};
      options.env = env;
      options.env["HOME"] = repo_.home().string();
      options.env["PATH"] = bin().string() + ":/usr/bin:/bin";
      auto r = RunOrvctl(args, options);
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
      EXPECT_EQ(r.out.starts_with("Logged in as ada@example.com "), !json) << r.out;
      auto requests = fake_.requests();
      size_t sessions = 0;
      for (size_t i = before; i < requests.size(); ++i) sessions += requests[i].path == "/session";
      EXPECT_EQ(sessions, json && !environment ? 0u : 1u);
    }
  }
}

TEST_F(Credentials, TheEnvironmentTokenHidingAStoredLoginIsNoted) {
  size_t before = fake_.requests().size();
  auto r = exec({"files", "get"}, {}, {{"ORVCTL_TOKEN", "env-token"}, {"ORVCTL_API", fake_.url()}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err,
            "ORVCTL_TOKEN is set: the login stored in " + authFile().string() + " is not used\n");
  auto requests = fake_.requests();
  for (size_t i = before; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Header("Authorization"), "env-token") << requests[i].path;
  }

  // A refused environment token leaves no usable login.
  fake_.On("GET", "/session", JsonReply(401, R"({"code":401,"error":"revoked"})"));
  auto refused =
      exec({"files", "get"}, {}, {{"ORVCTL_TOKEN", "env-token"}, {"ORVCTL_API", fake_.url()}});
  EXPECT_EQ(refused.exit_code, 4);
  EXPECT_EQ(refused.out,
            "failed to use ORVCTL_TOKEN: please authorize yourself with your credentials\n");
}

// The command lines of the running orvctl processes, arguments joined by blanks.
std::vector<std::string> orvctlCommandLines() {
  std::vector<std::string> lines;
  const fs::path binary = fs::canonical(OrvctlBinary());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec) != binary || ec) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(line.begin(), line.end(), '\0', ' ');
    lines.push_back(line);
  }
  return lines;
}

// Answers with `reply`, after noting the orvctl command lines visible meanwhile.
FakeService::Handler noteCommandLines(std::vector<std::string>& seen, std::mutex& mutex,
                                      const Reply& reply) {
  return [&seen, &mutex, reply](const RecordedRequest&) {
    auto lines = orvctlCommandLines();
    std::lock_guard lock(mutex);
    seen.insert(seen.end(), lines.begin(), lines.end());
    return reply;
  };
}

TEST_F(Credentials, SecretsFromStandardInputAreShownNowhere) {
  std::mutex mutex;
  std::vector<std::string> seen;
  Reply login = JsonReply(
      200,
      R"({"code":200,"data":{"user":{"email":"ada@example.com","organization":{"name":"Acme"}}}})");
  login.headers = {{"Set-Cookie", "access_token=a"}, {"Set-Cookie", "refresh_token=r"}};
  fake_.On("POST", "/login", noteCommandLines(seen, mutex, login));
  fake_.On("GET", "/session", noteCommandLines(seen, mutex, JsonReply(200, kSessionAnswer)));
  fake_.On("PUT", kSecretsPath, noteCommandLines(seen, mutex, JsonReply(200, R"({"code":200})")));

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string secret;
    int status;
  } cases[] = {
      {"secret value",
       {"-v", "secrets", "update", "K", "-w", "nightly"},
       "s3cr3t-v4lue\n",
       "s3cr3t-v4lue",
       0},
      {"multi-line secret value",
       {"-v", "secrets", "update", "PEM", "-w", "nightly"},
       "-----BEGIN KEY-----\nm1ddle-l1ne\n-----END KEY-----\n",
       "m1ddle-l1ne",
       0},
      {"password",
       {"-v", "login", "ada@example.com", "--api", fake_.url()},
       "p4ssw0rd-x\n",
       "p4ssw0rd-x",
       0},
      {"token",
       {"-v", "login", "--token", "-", "--api", fake_.url()},
       "t0ken-xyz\r\n",
       "t0ken-xyz",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      seen.clear();
    }
    size_t before = fake_.requests().size();
    auto r = exec(c.args, {.stdin_data = c.input});
    EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.find(c.secret), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(c.secret), std::string::npos) << r.err;
    std::lock_guard lock(mutex);
    EXPECT_FALSE(seen.empty()) << "the service saw the process running";
    for (const auto& line : seen) EXPECT_EQ(line.find(c.secret), std::string::npos) << line;
    // The service got the value whole: one trailing line end removed, nothing else.
    bool delivered = false;
    auto requests = fake_.requests();
    for (size_t i = before; i < requests.size(); ++i) {
      const auto& request = requests[i];
      std::string carried = request.body + request.Header("Authorization").value_or("");
      delivered |= carried.find(c.secret) != std::string::npos;
      if (request.path == kSecretsPath && c.input.starts_with("-----")) {
        EXPECT_EQ(request.body,
                  R"({"key":"PEM","value":"-----BEGIN KEY-----\nm1ddle-l1ne\n-----END KEY-----"})");
      }
    }
    EXPECT_TRUE(delivered);
  }

  // A failure names no value either.
  fake_.On("PUT", kSecretsPath, JsonReply(200, R"({"code":400,"error":"too long"})"));
  auto failed = exec({"secrets", "update", "K", "-w", "nightly"}, {.stdin_data = "s3cr3t-v4lue"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_TRUE(failed.out.ends_with("failed to update secret\nerror: bad request: too long\n"))
      << failed.out;
  EXPECT_EQ(failed.out.find("s3cr3t"), std::string::npos);
  auto empty = exec({"secrets", "update", "K", "-w", "nightly"}, {.stdin_data = "\n"});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_TRUE(empty.out.ends_with("failed to read the value: standard input holds no value\n"))
      << empty.out;
}

// At a terminal the value is read as one line without echo, after a prompt on standard error:
// the value, typed once the prompt shows, never comes back on the terminal.
TEST_F(Credentials, ATerminalReadsTheValueWithoutEcho) {
  auto r =
      exec({"secrets", "update", "K", "-w", "nightly"},
           {.stdin_data = "typed-v4lue\n", .stdin_tty = true, .hidden_prompt = "Value of K: "});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "Value of K: \n");
  EXPECT_EQ(r.terminal.find("typed-v4lue"), std::string::npos) << r.terminal;
  auto puts = received("PUT", kSecretsPath);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, R"({"key":"K","value":"typed-v4lue"})");
}

// The auth file as a login writes it.
std::string storedLogin(const std::string& access, const std::string& refresh,
                        const std::string& user, const std::string& api) {
  return "{\n  \"access_token\": \"" + access + "\",\n  \"refresh_token\": \"" + refresh +
         "\",\n  \"user_token\": \"" + user + "\",\n  \"user_org\": \"Acme\",\n  \"api_url\": \"" +
         api + "\"\n}";
}

// ORVCTL_API naming another service than the stored login's gets none of its tokens: no refresh,
// no request there or anywhere, the auth file untouched, and one line that says what to do.
TEST_F(Credentials, AStoredLoginGoesOnlyToItsOwnService) {
  FakeService other;
  other.On("GET", "/session", JsonReply(200, kSessionAnswer));
  Reply refreshed = JsonReply(200, R"({"code":200})");
  refreshed.headers = {{"Set-Cookie", "access_token=other-access"}};
  other.On("POST", "/token/refresh", refreshed);
  fake_.On("POST", "/token/refresh", refreshed);
  const std::string expiring = TestJwtExpiringIn(std::chrono::seconds(30));
  const std::string other_api = other.url().insert(7, "user:pw@");  // http://user:pw@127...
  const std::string shown = "http://xxxxx@" + other.url().substr(7);
  const std::string refusal = "the stored login is for " + fake_.url() + " and ORVCTL_API names " +
                              shown + ": set ORVCTL_TOKEN to an API token for " + shown +
                              ", or log in there with \"orvctl login --api " + shown + "\"\n";
  struct Case {
    const char* name;
    std::string stored;
  } cases[] = {
      {"credential login", storedLogin(expiring, "refresh-secret", "", fake_.url())},
      {"token login", storedLogin("", "", "api-token", fake_.url())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo_.tmp().Write("home/.config/orvctl/auth", c.stored);
    size_t before = fake_.requests().size();
    auto r = RunOrvctl({"files", "get"},
                       {.cwd = repo_.root(),
                        .env = {{"HOME", repo_.home().string()}, {"ORVCTL_API", other_api + "/"}}});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(r.out.starts_with("Not authorized in ")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n\n" + refusal)) << r.out;
    EXPECT_EQ(r.out.find(":pw@"), std::string::npos) << r.out;
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(fake_.requests().size(), before);
    EXPECT_EQ(ReadFile(authFile()), c.stored);
  }

  // The same service, written with a trailing slash, is no other service.
  repo_.tmp().Write("home/.config/orvctl/auth", cases[0].stored);
  size_t before = fake_.requests().size();
  auto same = exec({"files", "get"}, {}, {{"ORVCTL_API", fake_.url() + "/"}});
  EXPECT_EQ(same.exit_code, 0) << same.out << same.err;
  auto requests = fake_.requests();
  ASSERT_GT(requests.size(), before);
  EXPECT_EQ(requests[before].path, "/token/refresh");
  for (size_t i = before + 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Header("Authorization"), "other-access") << requests[i].path;
  }
  EXPECT_TRUE(other.requests().empty());
}

// A base URL written with a trailing slash (at login, in ORVCTL_API or in an auth file written
// before) addresses the same paths as without it.
TEST_F(Credentials, ATrailingSlashOfTheApiUrlIsDropped) {
  size_t before = fake_.requests().size();
  auto login = exec({"login", "--token", "api-token", "--api", fake_.url() + "/"});
  EXPECT_EQ(login.exit_code, 0) << login.out << login.err;
  EXPECT_EQ(login.out, "Token login successful for API '" + fake_.url() + "'\n");
  EXPECT_EQ(ReadFile(authFile()), storedLogin("", "", "api-token", fake_.url()));

  repo_.tmp().Write("home/.config/orvctl/auth",
                    storedLogin("", "", "api-token", fake_.url() + "//"));
  auto stored = exec({"files", "get"});
  EXPECT_EQ(stored.exit_code, 0) << stored.out << stored.err;
  auto environment = exec({"files", "get"}, {},
                          {{"ORVCTL_TOKEN", "env-token"}, {"ORVCTL_API", fake_.url() + "/"}});
  EXPECT_EQ(environment.exit_code, 0) << environment.out << environment.err;

  auto requests = fake_.requests();
  ASSERT_GT(requests.size(), before);
  for (size_t i = before; i < requests.size(); ++i) {
    EXPECT_FALSE(requests[i].target.starts_with("//")) << requests[i].target;
  }
  EXPECT_EQ(requests.back().target, "/v0/acme/files");
  EXPECT_EQ(requests.back().Header("Authorization"), "env-token");
}

// A token is one line of printable text: one holding a control character is refused before it is
// sent anywhere, and a token read from empty standard input is named as such.
TEST_F(Credentials, MalformedTokensAreRefusedBeforeAnythingIsSent) {
  fs::remove(authFile());
  const size_t before = fake_.requests().size();
  for (const char* token : {"tok\nen", "tok\ren", "tok\x01en", "tok\ten", "tok\x7f"}) {
    SCOPED_TRACE(::testing::PrintToString(token));
    auto environment = RunOrvctl({"files", "get"}, {.cwd = repo_.root(),
                                                    .env = {{"HOME", repo_.home().string()},
                                                            {"ORVCTL_TOKEN", token},
                                                            {"ORVCTL_API", fake_.url()}}});
    EXPECT_EQ(environment.exit_code, 1);
    EXPECT_TRUE(environment.out.starts_with("Not authorized in ")) << environment.out;
    EXPECT_TRUE(environment.out.ends_with(
        "\n\nfailed to use ORVCTL_TOKEN: the token holds a control character\n"))
        << environment.out;

    auto argument = exec({"login", "--token", token, "--api", fake_.url()});
    auto input = exec({"login", "--token", "-", "--api", fake_.url()},
                      {.stdin_data = std::string(token) + "\n"});
    for (const auto* r : {&argument, &input}) {
      EXPECT_EQ(r->exit_code, 1);
      EXPECT_EQ(r->out, "the token holds a control character\n");
    }
  }
  for (const char* input : {"", "\n", " \r\n"}) {
    SCOPED_TRACE(::testing::PrintToString(input));
    auto r = exec({"login", "--token", "-", "--api", fake_.url()}, {.stdin_data = input});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "the token read from standard input is empty\n");
  }
  EXPECT_EQ(fake_.requests().size(), before);
  EXPECT_FALSE(fs::exists(authFile()));
}

// The service's JSON carries text only: a password, e-mail, secret key or secret value that is not
// valid UTF-8 is refused with the offset of its first bad byte, and nothing of it is sent.
TEST_F(Credentials, TextThatIsNotUtf8IsRefusedNotReplaced) {
  Reply login = JsonReply(
      200,
      R"({"code":200,"data":{"user":{"email":"ada@example.com","organization":{"name":"Acme"}}}})");
  login.headers = {{"Set-Cookie", "access_token=a"}, {"Set-Cookie", "refresh_token=r"}};
  fake_.On("POST", "/login", login);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string line;
  } cases[] = {
      {"secret value",
       {"secrets", "update", "K", "caf\xE9", "-w", "nightly"},
       "",
       "the secret's value is not valid UTF-8: invalid byte at offset 3"},
      {"secret value from standard input",
       {"secrets", "update", "K", "-w", "nightly"},
       "\xC3\xA9t\xC3\n",
       "the secret's value is not valid UTF-8: invalid byte at offset 3"},
      {"secret key",
       {"secrets", "update", "\xFFK", "V", "-w", "nightly"},
       "",
       "the secret's key is not valid UTF-8: invalid byte at offset 0"},
      {"password",
       {"login", "ada@example.com", "pa\xC0\xAFss", "--api", fake_.url()},
       "",
       "the password is not valid UTF-8: invalid byte at offset 2"},
      {"password from standard input",
       {"login", "ada@example.com", "--api", fake_.url()},
       "p\xE2\x28\xA1\n",
       "the password is not valid UTF-8: invalid byte at offset 1"},
      {"e-mail",
       {"login", "ad\xE1@example.com", "pw", "--api", fake_.url()},
       "",
       "the e-mail is not valid UTF-8: invalid byte at offset 2"},
  };
  const std::string stored = ReadFile(authFile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = exec(c.args, {.stdin_data = c.input});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.line + "\n");
    EXPECT_TRUE(received("PUT", kSecretsPath).empty());
    EXPECT_TRUE(received("POST", "/login").empty());
  }
  EXPECT_EQ(ReadFile(authFile()), stored);

  // Valid UTF-8 passes as it is.
  auto r =
      exec({"secrets", "update", "K\xC3\xA9", "caf\xC3\xA9 \xF0\x9F\x94\x91", "-w", "nightly"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  auto puts = received("PUT", kSecretsPath);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, "{\"key\":\"K\xC3\xA9\",\"value\":\"caf\xC3\xA9 \xF0\x9F\x94\x91\"}");
}

// Programs that orvctl starts (here xdg-open, and so the browser) do not inherit the credentials
// it reads from the environment; everything else they do.
TEST_F(Credentials, StartedProgramsInheritNoCredentials) {
  const fs::path seen = repo_.tmp().path() / "opener-env";
  std::ofstream(bin() / "xdg-open") << "#!/bin/sh\nenv > " << seen.string() << ".part && mv "
                                    << seen.string() << ".part " << seen.string() << "\n";
  auto r = exec({"integration", "add", "-s", "github:acme/other"}, {},
                {{"ORVCTL_TOKEN", "env-token-secret"},
                 {"ORVCTL_API", fake_.url()},
                 {"GIT_TOKEN", "git-token-secret"},
                 {"GITLAB_USERNAME", "ada"}});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  for (int i = 0; i < 100 && !fs::exists(seen); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string env = "\n" + ReadFile(seen);
  EXPECT_NE(env.find("\nHOME=" + repo_.home().string() + "\n"), std::string::npos) << env;
  EXPECT_NE(env.find("\nORVCTL_API="), std::string::npos) << env;
  EXPECT_NE(env.find("\nGITLAB_USERNAME=ada\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("secret"), std::string::npos) << env;
  EXPECT_EQ(env.find("TOKEN"), std::string::npos) << env;
  // The program itself still used the token.
  EXPECT_EQ(received("POST", "/v0/project").at(0).Header("Authorization"), "env-token-secret");
}

}  // namespace
}  // namespace orvctl::testing
