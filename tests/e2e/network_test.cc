// The connections a run opens, the trust settings it takes from the environment, and the
// progress line of the job and sync uploads, against a fake service over plain HTTP and TLS.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "orvctl/base/progress.h"
#include "tests/e2e/logged_in_repo.h"
#include "tests/e2e/workflow_service.h"
#include "tests/support/git_fixture.h"
#include "tests/support/test_authority.h"

namespace orvctl::testing {
namespace {

const std::string kWorkflow = WorkflowId(0, 0);
const std::string kSecretsPath = "/v0/workflow/secrets/" + kWorkflow;
constexpr char kSet[] = "01ARZ3NDEKTSV4RRFFQ69G5FA1";

// A logged-in user with one workflow "deploy" and one file set "fw" on the service.
void serveWorkflowAndFileSet(WorkflowService& service) {
  service.SetProjects({{"git.example.com/fw.git", {{"deploy"}}}});
  service.fake.On("PUT", kSecretsPath, JsonReply(200, R"({"code":200,"data":{}})"));
  std::string set = std::string(R"({"id":")") + kSet + R"(","name":"fw","file_tree":{}})";
  service.fake.On("GET", "/v0/acme/files", JsonReply(200, R"({"code":200,"data":[)" + set + "]}"));
  service.fake.On("GET", std::string("/v0/acme/files/") + kSet,
                  JsonReply(200, R"({"code":200,"data":)" + set + "}"));
  service.fake.On("PUT", std::string("/v0/files/") + kSet,
                  JsonReply(200, R"({"code":200,"data":)" + set + "}"));
}

TEST(Connections, OneConnectionPerRunAndOneMoreForTheFileSetUpload) {
  TestAuthority authority;
  struct Case {
    const char* name;
    std::optional<TlsFiles> tls;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"plain HTTP", std::nullopt, {}},
      {"TLS, authority from SSL_CERT_FILE",
       authority.server(),
       {{"SSL_CERT_FILE", authority.ca_file()}}},
      {"TLS, authority from SSL_CERT_DIR",
       authority.server(),
       {{"SSL_CERT_DIR", authority.ca_dir()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkflowService service(c.tls);
    service.env = c.env;
    serveWorkflowAndFileSet(service);
    // The file commands run in a working copy with a workspace.
    GitRepo repo;
    repo.Commit("first");
    repo.Write(".orvane/README.md", "workspace\n");
    repo.Write("fw.bin", std::string(100000, 'f'));

    // The banner's session check, the workflow list and the update.
    auto secrets = service.Run({"secrets", "update", "-w", "deploy", "K", "V"});
    EXPECT_EQ(secrets.out,
              "Selected workflow: deploy\nsuccessfully updated secret for workflow deploy\n");
    EXPECT_EQ(service.fake.requests().size(), 3u);
    EXPECT_EQ(service.fake.connections(), 1u);

    // The session check, the list, the set, and the upload on a connection of its own.
    auto files = service.Run({"files", "update", "fw", "fw.bin"}, "", repo.root());
    EXPECT_EQ(files.out,
              "Uploading file \"fw\" from \"fw.bin\"\nsuccessfully updated files\nFiles:\n"
              "\tName: fw\n\tFile-Tree:\n\t\n");
    EXPECT_EQ(service.fake.requests().size(), 7u);
    EXPECT_EQ(service.fake.connections(), 3u);
    EXPECT_TRUE(service.fake.unexpected().empty());
  }
}

TEST(Connections, CertificateOfAnAuthorityNotGivenIsRefused) {
  TestAuthority authority, stranger;
  WorkflowService service(authority.server());
  service.env = {{"SSL_CERT_FILE", stranger.ca_file()}};
  serveWorkflowAndFileSet(service);
  auto r = service.Run({"secrets", "get", "-w", "deploy"});
  EXPECT_NE(
      r.out.find("Get \"" + service.fake.url() + "/v0/acme/workflows\": SSL certificate problem: "),
      std::string::npos)
      << r.out;
  EXPECT_TRUE(service.fake.requests().empty());
}

TEST(Connections, UpperCaseHttpProxyIsHonoured) {
  WorkflowService service;
  serveWorkflowAndFileSet(service);
  FakeService closed;
  std::string dead_proxy = closed.url();
  closed.Stop();
  service.env = {{"HTTP_PROXY", dead_proxy}};
  auto proxied = service.Run({"secrets", "get", "-w", "deploy"});
  EXPECT_TRUE(service.fake.requests().empty()) << proxied.out;
  service.env["NO_PROXY"] = "127.0.0.1";
  auto direct = service.Run({"secrets", "get", "-w", "deploy"});
  EXPECT_EQ(direct.out, "Selected workflow: deploy\nno secrets");
}

TEST(UploadProgress, JobBinariesOnATerminalOnly) {
  WorkflowService service;
  service.SetProjects({{"git.example.com/fw.git", {{"nightly"}}}});
  const std::string tests = "/v0/acme/workflow/" + kWorkflow + "/tests";
  service.fake.On("GET", tests, JsonReply(200, R"({"code":200,"data":[]})"));
  service.fake.On("POST", "/v0/binaries/" + kWorkflow, JsonReply(200, R"({"code":200,"data":{}})"));
  service.fake.On("POST", "/v0/job", JsonReply(200, R"({"code":201})"));
  auto rom = service.home.Write("fw.rom", std::string(5000, 'r'));
  for (bool tty : {false, true}) {
    SCOPED_TRACE(tty ? "terminal" : "pipe");
    service.stderr_tty = tty;
    auto r = service.Run({"job", "-w", "nightly", "Binary=" + rom.string()}, "\n");
    EXPECT_NE(r.out.find("Successfully started"), std::string::npos) << r.out;
    if (!tty) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    // Drawn over the whole body, its length as sent, ending with the finished line.
    auto uploads = service.Received("POST", "/v0/binaries/" + kWorkflow);
    ASSERT_FALSE(uploads.empty());
    std::int64_t length = std::stoll(uploads.back().Header("Content-Length").value_or("0"));
    EXPECT_GT(length, 5000);
    EXPECT_TRUE(r.err.starts_with("\r")) << r.err;
    EXPECT_TRUE(r.err.ends_with(base::ProgressBar(length, length))) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

class SyncProgress : public LoggedInRepo {
 protected:
  // Commits and pushes the workspace as written, and serves its project and its upload.
  void ServeWorkspace() {
    repo_.Commit("workspace");
    repo_.Push();
    repo_.Git({"remote", "add", "upstream", "git@github.com:acme/fw.git"});
    fake_.On("GET", "/v0/acme/projects",
             JsonReply(
                 200, ProjectsAnswer({ProjectJson(kSet, "github", "https://github.com/acme/fw")})));
    fake_.On("POST", std::string("/v0/synchronization/") + kSet, JsonReply(200, ""));
  }
  // Syncs the served workspace through the remote "upstream".
  RunResult Sync(bool stderr_tty) {
    RunOptions options{
        .cwd = repo_.root(), .env = {{"HOME", repo_.home().string()}}, .stdin_data = "y\n"};
    options.stderr_tty = stderr_tty;
    return RunOrvctl({"sync", "-f", "-r", "upstream"}, options);
  }
};

TEST_F(SyncProgress, WorkspaceUploadOnATerminalOnly) {
  repo_.Write(".orvane/duts/dut-a/dut.yaml", "dut: a\n");
  repo_.Write(".orvane/workflows/wf/workflow.yaml", "name: wf\n");
  ServeWorkspace();
  for (bool tty : {false, true}) {
    SCOPED_TRACE(tty ? "terminal" : "file");
    auto r = Sync(tty);
    EXPECT_NE(r.out.find("Synchronization request sent.\n"), std::string::npos) << r.out;
    if (!tty) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_TRUE(r.err.starts_with("\r")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" sent\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(SyncProgress, SkipLinesDoNotShareTheProgressLine) {
  // Larger than one read of the body: the line is drawn before the walk reaches zz.yaml.
  repo_.Write(".orvane/duts/dut-a/dut.yaml", "dut: a\n#" + std::string(300000, 'x') + "\n");
  repo_.Write(".orvane/zz.yaml", "name: misplaced\n");
  ServeWorkspace();
  auto r = Sync(true);
  EXPECT_NE(r.out.find("Skipping zz.yaml: Invalid directory structure\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Synchronization request sent.\n"), std::string::npos) << r.out;
  // The drawn line is blanked before the skip line, then drawn again and finished.
  auto blank = r.err.find("\r     ");
  ASSERT_NE(blank, std::string::npos) << r.err;
  auto blank_end = r.err.find_first_not_of(' ', blank + 1);
  ASSERT_NE(blank_end, std::string::npos) << r.err;
  EXPECT_EQ(r.err[blank_end], '\r') << r.err;
  EXPECT_TRUE(r.err.ends_with(" sent\n")) << r.err;
}

}  // namespace
}  // namespace orvctl::testing
