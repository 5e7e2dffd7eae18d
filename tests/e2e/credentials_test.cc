// Credentials kept off the disk and off the command line: ORVCTL_TOKEN and ORVCTL_API in place
// of the auth file, and the password, API token and secret values read from standard input.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/pipeline_repo.h"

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

}  // namespace
}  // namespace orvctl::testing
