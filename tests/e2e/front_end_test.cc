// The commands of every subsystem that talks to the service, run through the kind of front end
// the hosted service sits behind: Debian's nginx on 127.0.0.1, TLS with an authority of the
// test's own, HTTP/2 offered to the client, once with nginx's default keep-alive and once closing
// every connection after one request. Checked: what the user sees, what reached the fake service
// behind nginx (each changing request exactly once), and what nginx saw of the client.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/pipeline_repo.h"
#include "tests/support/nginx_front.h"
#include "tests/support/test_authority.h"
#include "tests/support/test_jwt.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kBanner[] = "Logged in as ada@example.com ";
constexpr char kLoginAnswer[] =
    R"({"code":200,"data":{"token":"data-token","user":{"email":"ada@example.com","organization":{"name":"Acme"}}}})";

// What a run did: its result, the requests that reached the service and those nginx logged.
struct Observed {
  RunResult result;
  std::vector<RecordedRequest> reached;
  std::vector<FrontRequest> front;
};

// A request as the table below names it: "METHOD /path".
std::string named(const RecordedRequest& request) { return request.method + " " + request.path; }

// A body as the table below shows it: as sent, or for a multipart body one line per part.
std::string shown(const RecordedRequest& request) {
  if (request.parts.empty()) return request.body;
  std::string text;
  for (const auto& part : request.parts) {
    text += part.name + " " + part.filename + ": " + part.content + "\n";
  }
  return text;
}

bool isFileSetUpload(const FrontRequest& request) {
  return (request.method == "POST" && request.target == "/v0/files") ||
         (request.method == "PUT" && request.target.starts_with("/v0/files/"));
}

class FrontEnd : public PipelineRepo, public ::testing::WithParamInterface<std::optional<int>> {
 protected:
  FrontEnd() : front_(fake_, authority_.server(), {.keepalive_requests = GetParam()}) {
    storeTokenLogin();
  }

  void storeTokenLogin() const {
    repo_.tmp().Write(
        "home/.config/orvctl/auth",
        R"({"access_token":"","refresh_token":"","user_token":"api-token","user_org":"Acme","api_url":")" +
            front_.url() + R"("})");
  }

  // Runs orvctl in the working copy as PipelineRepo::exec does, trusting the test's authority,
  // with the banner left in the output; returns what the run did.
  Observed observe(const std::vector<std::string>& args, const std::string& input = "",
                   const std::map<std::string, std::string>& extra_env = {}) const {
    const size_t reached_before = fake_.requests().size();
    const size_t front_before = front_.requests().size();
    RunOptions options{.cwd = repo_.root(), .stdin_data = input};
    options.env = {{"HOME", repo_.home().string()},
                   {"PATH", bin().string() + ":/usr/local/bin:/usr/bin:/bin"},
                   {"SSL_CERT_FILE", authority_.ca_file()}};
    for (const auto& [key, value] : extra_env) options.env[key] = value;
    Observed observed{.result = RunOrvctl(args, options)};
    auto reached = fake_.requests();
    observed.reached.assign(reached.begin() + static_cast<long>(reached_before), reached.end());
    // nginx logs a request after its answer has gone out; wait for the lines of this run.
    auto logged = front_.requests(front_before + observed.reached.size());
    observed.front.assign(logged.begin() + static_cast<long>(front_before), logged.end());
    return observed;
  }

  // nginx passed every request of the run on to the service and answered it with the service's
  // 200; the client spoke HTTP/2 but for the file-set uploads, which use HTTP/1.1 on a connection
  // of their own; with nginx's default keep-alive the rest of the run shares one connection.
  void expectFrontEndSaw(const Observed& observed) const {
    EXPECT_EQ(observed.front.size(), observed.reached.size());
    std::set<std::string> connections, upload_connections;
    for (const auto& request : observed.front) {
      SCOPED_TRACE(request.method + " " + request.target);
      EXPECT_EQ(request.status, 200);
      EXPECT_EQ(request.protocol, isFileSetUpload(request) ? "HTTP/1.1" : "HTTP/2.0");
      (isFileSetUpload(request) ? upload_connections : connections).insert(request.connection);
    }
    const size_t all = connections.size() + upload_connections.size();
    if (GetParam()) {
      EXPECT_EQ(all, observed.front.size()) << "one request per connection";
    } else {
      EXPECT_LE(connections.size(), 1u);
      EXPECT_EQ(all, connections.size() + (upload_connections.empty() ? 0 : 1));
    }
  }

  TestAuthority authority_;
  NginxFront front_;
};

// A request a command sends besides the session check, and its body where the table gives one.
struct Sent {
  std::string request;  // "METHOD /path"
  std::optional<std::string> body;
};

TEST_P(FrontEnd, EveryCommandOfEverySubsystem) {
  const std::string project = std::string("/v0/project/") + kPipelineProject;
  const std::string file_set = "\tName: fw\n\tFile-Tree:\n\t├── image.bin: 1024\n└── lib: ...\n";
  const std::string integration_done =
      "Please visit the following link to complete the integration setup:\n"
      "https://github.com/apps/orvane";
  struct Command {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;         // standard output after the banner
    std::vector<Sent> sent;  // the requests that reached the service besides GET /session
  } commands[] = {
      {"version", {"version"}, "", "Orvane CLI unstable\n", {}},
      {"integration add",
       {"integration", "add", "-s", "github:acme/other"},
       "",
       "Successfully set up integration with github:acme/other.\n" + integration_done,
       {{"GET /v0/acme/projects", {}},
        {"POST /v0/project",
         R"({"vcs_references":{"github":{"organization":"acme","repository":"other","installation":0}},"is_public":false})"}}},
      {"integration update",
       {"integration", "update", "-s", "github:acme/fw2"},
       "1\n",
       "Select the project to update:\n1: https://github.com/acme/fw\nSuccessfully updated "
       "project.\n" +
           integration_done,
       {{"GET /v0/acme/projects", {}},
        {"GET /v0/acme/project/" + std::string(kPipelineProject), {}},
        {"PUT " + project,
         R"({"vcs_references":{"github":{"organization":"acme","repository":"fw2","installation":0}},"is_public":false})"}}},
      {"integration delete",
       {"integration", "delete"},
       "1\ny\n",
       "Select the project to delete:\n1: https://github.com/acme/fw\nAre you sure you want to "
       "delete project https://github.com/acme/fw? (y/n)\nSuccessfully deleted project.\n",
       {{"GET /v0/acme/projects", {}}, {"DELETE " + project, ""}}},
      {"sync",
       {"sync", "--yes", "-f", "-r", "upstream"},
       "",
       "commit " + repo_.Head() +
           "\nAuthor: Ada Tester <ada@example.com>\nDate:   Tue Mar 04 09:15:00 2025 +0100\n\n"
           "    workspace\n\nStarting synchronization with local data...\nSynchronization "
           "request sent.\n",
       {{"GET /v0/acme/projects", {}}, {"POST " + kSyncPath, {}}}},
      {"job",
       {"job", "-w", "nightly", "-t", "smoke", "Binary=build/coreboot.rom"},
       "",
       "Binaries to use:\n  Binary: build/coreboot.rom\n\nSelected workflow: nightly\nSelected "
       "tests:\n 1. smoke\nUploading binaries. This may take a while...\nSuccessfully started\n",
       {{"GET /v0/acme/workflows", {}},
        {"GET /v0/acme/workflow/" + std::string(kNightly) + "/tests", {}},
        {"POST " + kBinariesPath, "Binary coreboot.rom: ROM\n"},
        // The upload's answer names where the service keeps the binary.
        {"POST " + kJobPath,
         std::string(R"({"workflow_id":")") + kNightly +
             R"(","binaries":{"Binary":"store://coreboot"},"info":{"meta":{"Trigger":"CLI"}},)"
             R"("test_ids":"01ARZ3NDEKTSV4RRFFQ69G5T01","credentials":null})"}}},
      {"files add",
       {"files", "add", "fw", "build/coreboot.rom", "--no-config"},
       "",
       "Uploading file \"fw\" from \"coreboot.rom\"\nSuccessfully moved files to server\nFiles:\n" +
           file_set,
       {{"POST /v0/files", "data : {\"name\":\"fw\"}\nfile coreboot.rom: ROM\n"}}},
      {"files get",
       {"files", "get"},
       "",
       "List of Files:\n0." + file_set,
       {{"GET /v0/acme/files", {}}}},
      {"files get NAME",
       {"files", "get", "fw"},
       "",
       "files:\n" + file_set,
       {{"GET /v0/acme/files", {}}}},
      {"files update",
       {"files", "update", "fw", "build/coreboot.rom", "-n", "fw2"},
       "",
       "Uploading file \"fw2\" from \"coreboot.rom\"\nsuccessfully updated files\nFiles:\n" +
           file_set,
       {{"GET /v0/acme/files", {}},
        {"GET /v0/acme/files/" + std::string(kFileSet), {}},
        {"PUT " + kFileSetPath,
         "data : {\"name\":\"fw2\",\"commands\":null}\nfile coreboot.rom: ROM\n"}}},
      {"files delete",
       {"files", "delete", "fw"},
       "",
       "deleted files\n",
       {{"GET /v0/acme/files", {}}, {"DELETE " + kFileSetPath, ""}}},
      {"secrets update",
       {"secrets", "update", "K", "V", "-w", "nightly"},
       "",
       "Selected workflow: nightly\nsuccessfully updated secret for workflow nightly\n",
       {{"GET /v0/acme/workflows", {}}, {"PUT " + kSecretsPath, R"({"key":"K","value":"V"})"}}},
      {"secrets get",
       {"secrets", "get", "-w", "nightly"},
       "",
       "Selected workflow: nightly\nSecrets:\n0. A\n1. B\n",
       {{"GET /v0/acme/workflows", {}}}},
  };
  struct Credentials {
    const char* name;
    std::string token;
    std::map<std::string, std::string> env;
  } credentials[] = {
      {"stored login", "api-token", {}},
      {"ORVCTL_TOKEN", "env-token", {{"ORVCTL_TOKEN", "env-token"}, {"ORVCTL_API", front_.url()}}},
  };
  for (const auto& login : credentials) {
    if (login.env.empty()) {
      storeTokenLogin();
    } else {
      fs::remove(authFile());
    }
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(login.name) + ", " + command.name);
      SucceedEverywhere();
      fake_.On("POST", kBinariesPath,
               JsonReply(200, R"({"code":200,"data":{"Binary":"store://coreboot"}})"));
      auto run = observe(command.args, command.input, login.env);
      EXPECT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
      EXPECT_TRUE(run.result.out.starts_with(kBanner)) << run.result.out;
      EXPECT_EQ(StripBanner(run.result.out), command.out) << run.result.err;
      EXPECT_EQ(run.result.out.find(login.token), std::string::npos);
      EXPECT_EQ(run.result.err.find(login.token), std::string::npos);

      // The banner asked who the token belongs to; every other request arrived once, in order.
      ASSERT_FALSE(run.reached.empty());
      EXPECT_EQ(named(run.reached.front()), "GET /session");
      std::vector<RecordedRequest> own;
      std::vector<std::string> own_names, want_names;
      want_names.reserve(command.sent.size());
      for (const auto& want : command.sent) want_names.push_back(want.request);
      for (const auto& request : run.reached) {
        EXPECT_EQ(request.Header("Authorization"), login.token) << named(request);
        // The uploads send no cookie.
        if (request.parts.empty()) {
          EXPECT_NE(request.Header("Cookie").value_or("").find("access_token=" + login.token),
                    std::string::npos)
              << named(request);
        }
        EXPECT_TRUE(request.body_complete) << named(request);
        if (request.path != "/session") {
          own.push_back(request);
          own_names.push_back(named(request));
        }
      }
      ASSERT_EQ(own_names, want_names);
      for (size_t i = 0; i < own.size(); ++i) {
        if (command.sent[i].body) {
          EXPECT_EQ(shown(own[i]), *command.sent[i].body) << i;
        }
      }
      expectFrontEndSaw(run);
    }
  }

  // The workspace upload, streamed without a length, arrived whole with its query members.
  auto syncs = received("POST", kSyncPath);
  ASSERT_EQ(syncs.size(), 2u);
  for (const auto& sync : syncs) {
    EXPECT_EQ(sync.Param("commit_hash"), repo_.Head());
    EXPECT_EQ(sync.Param("commit_message"), "workspace\n");
    ASSERT_FALSE(sync.parts.empty());
    for (const auto& part : sync.parts) {
      EXPECT_EQ(part.name, "files");
      EXPECT_EQ(part.content, ReadFile(repo_.root() / ".orvane" / part.filename)) << part.filename;
    }
  }
}

TEST_P(FrontEnd, LoginsAndTheBannersSession) {
  fs::remove(authFile());
  const std::string expiring = TestJwtExpiringIn(std::chrono::seconds(30));
  Reply login = JsonReply(200, kLoginAnswer);
  login.headers = {{"Set-Cookie", "access_token=" + expiring + "; Path=/; HttpOnly"},
                   {"Set-Cookie", "refresh_token=ref-1; Path=/"}};
  fake_.On("POST", "/login", login);

  // A credential login, verbose: its answer's cookies arrive as HTTP/2 headers (in lower case)
  // and are still masked in the dump.
  auto credential =
      observe({"-v", "login", "ada@example.com", " pass word ", "--api", front_.url()});
  EXPECT_EQ(credential.result.exit_code, 0) << credential.result.out << credential.result.err;
  EXPECT_TRUE(credential.result.out.ends_with("Login successful as 'ada@example.com'\n"))
      << credential.result.out;
  for (const std::string& secret : {expiring, std::string("ref-1"), std::string("pass word")}) {
    EXPECT_EQ(credential.result.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(credential.result.err.find(secret), std::string::npos) << secret;
  }
  ASSERT_EQ(credential.reached.size(), 1u);
  EXPECT_EQ(named(credential.reached[0]), "POST /login");
  EXPECT_EQ(credential.reached[0].body, R"({"email":"ada@example.com","password":"pass word"})");
  EXPECT_EQ(credential.reached[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(ReadFile(authFile()),
            "{\n  \"access_token\": \"" + expiring +
                "\",\n  \"refresh_token\": \"ref-1\",\n  \"user_token\": \"\",\n"
                "  \"user_org\": \"Acme\",\n  \"api_url\": \"" +
                front_.url() + "\"\n}");
  expectFrontEndSaw(credential);

  // The next run refreshes the token about to expire, once, and goes on with the new one.
  const std::string fresh = TestJwtExpiringIn(std::chrono::hours(1));
  Reply refreshed = JsonReply(200, R"({"code":200,"data":"ok"})");
  refreshed.headers = {{"Set-Cookie", "access_token=" + fresh + "; Path=/"}};
  fake_.On("POST", "/token/refresh", refreshed);
  auto secrets = observe({"secrets", "get", "-w", "nightly"});
  EXPECT_EQ(secrets.result.exit_code, 0) << secrets.result.out << secrets.result.err;
  EXPECT_TRUE(secrets.result.out.starts_with(kBanner)) << secrets.result.out;
  EXPECT_EQ(StripBanner(secrets.result.out), "Selected workflow: nightly\nSecrets:\n0. A\n1. B\n");
  ASSERT_FALSE(secrets.reached.empty());
  EXPECT_EQ(named(secrets.reached[0]), "POST /token/refresh");
  EXPECT_EQ(secrets.reached[0].body, R"({"refresh_token":"ref-1"})");
  std::vector<std::string> after_refresh;
  for (size_t i = 1; i < secrets.reached.size(); ++i) {
    EXPECT_EQ(secrets.reached[i].Header("Authorization"), fresh) << named(secrets.reached[i]);
    if (secrets.reached[i].path != "/session") after_refresh.push_back(named(secrets.reached[i]));
  }
  EXPECT_EQ(after_refresh, std::vector<std::string>{"GET /v0/acme/workflows"});
  EXPECT_NE(ReadFile(authFile()).find("\"access_token\": \"" + fresh + "\""), std::string::npos);
  expectFrontEndSaw(secrets);

  // A token login asks who the token belongs to; the next run's banner names that user.
  auto token = observe({"login", "--token", "api-token", "--api", front_.url()});
  EXPECT_EQ(token.result.exit_code, 0) << token.result.out << token.result.err;
  EXPECT_TRUE(token.result.out.ends_with("Token login successful for API '" + front_.url() + "'\n"))
      << token.result.out;
  // The banner still asks with the login before; the login asks with the new token.
  ASSERT_FALSE(token.reached.empty());
  for (const auto& request : token.reached) EXPECT_EQ(named(request), "GET /session");
  EXPECT_EQ(token.reached.back().Header("Authorization"), "api-token");
  expectFrontEndSaw(token);

  auto banner = observe({"version"});
  EXPECT_TRUE(banner.result.out.starts_with(kBanner)) << banner.result.out;
  ASSERT_FALSE(banner.reached.empty());
  for (const auto& request : banner.reached) EXPECT_EQ(named(request), "GET /session");
  expectFrontEndSaw(banner);
}

INSTANTIATE_TEST_SUITE_P(KeepAlive, FrontEnd, ::testing::Values(std::nullopt, 1),
                         [](const ::testing::TestParamInfo<std::optional<int>>& param) {
                           return param.param ? std::string("OneRequestPerConnection")
                                              : std::string("NginxDefault");
                         });

}  // namespace
}  // namespace orvctl::testing
