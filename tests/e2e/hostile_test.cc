// What a hostile service or a booby-trapped repository does to the commands: control sequences
// in every printed text of the service, an organisation name that would leave its path segment,
// a file cut while it is uploaded, credentials in the headers of an answer, and symbolic links
// where the program writes inside the repository.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/json/go_json.h"
#include "tests/e2e/logged_in_repo.h"
#include "tests/e2e/workflow_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/git_fixture.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

// `text` as a JSON string literal.
std::string q(const std::string& text) { return json::GoJsonQuote(text); }
// An envelope with `code` and the error text `error`.
std::string failure(int code, const std::string& error) {
  return R"({"code":)" + std::to_string(code) + R"(,"error":)" + q(error) + "}";
}
// The auth file of an API token login to `api` in organisation `org`.
std::string authFile(const std::string& api, const std::string& org) {
  return R"({"access_token":"","refresh_token":"","user_token":"api-token","user_org":)" + q(org) +
         R"(,"api_url":)" + q(api) + "}";
}

constexpr char kSetId[] = "01ARZ3NDEKTSV4RRFFQ69G5FA1";

// `tag` followed by sequences that retitle the window, write the clipboard, clear the screen
// and (as a C1 control) start another sequence.
std::string evil(const std::string& tag) {
  return tag + "\x1b]0;t\x07\x1b]52;c;aGk=\x07\x1b[2J\u009b" + "1m";
}
// How evil(tag) must reach the terminal.
std::string shown(const std::string& tag) {
  return tag + "\\x1b]0;t\\x07\\x1b]52;c;aGk=\\x07\\x1b[2J\\u009b1m";
}

// `out` holds no escape and no C1 control, and shows each tag's text in its visible form.
void expectShown(const std::string& out, const std::vector<std::string>& tags) {
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(out.find("\u009b"), std::string::npos) << out;
  for (const auto& tag : tags) {
    EXPECT_NE(out.find(shown(tag)), std::string::npos) << tag << "\n" << out;
  }
}

// A listing of one file set named `name` whose tree has one entry `key`: `value`.
std::string filesAnswer(const std::string& name, const std::string& key, const std::string& value) {
  return R"({"code":200,"data":[{"id":")" + std::string(kSetId) + R"(","name":)" + q(name) +
         R"(,"file_tree":{)" + q(key) + ":" + q(value) + "}}]}";
}

TEST(HostileService, ControlsInWorkflowProjectSecretAndTestNamesAreShown) {
  WorkflowService service;
  service.SetProjects({{evil("project"), {{evil("workflow"), false, {evil("secret")}}}},
                       {"git.example.com/other.git", {{"plain"}}}});
  auto secrets = service.Run({"secrets", "get"}, "1.1\n");
  EXPECT_EQ(secrets.out, "Available workflows:\n" + shown("project") + "\n 1.1. " +
                             shown("workflow") +
                             "\ngit.example.com/other.git\n 2.1. plain\n"
                             "Select a workflow (defaults to first): Selected workflow: " +
                             shown("workflow") + "\nSecrets:\n0. " + shown("secret") + "\n");

  service.fake.On(
      "GET", "/v0/acme/workflow/" + WorkflowId(0, 0) + "/tests",
      JsonReply(200, R"({"code":200,"data":[{"id":"01ARZ3NDEKTSV4RRFFQ69G5T01","name":)" +
                         q(evil("test")) + R"(,"disabled":false}]})"));
  service.fake.On("POST", "/v0/binaries/" + WorkflowId(0, 0),
                  JsonReply(200, R"({"code":200,"data":{}})"));
  service.fake.On("POST", "/v0/job", JsonReply(200, failure(400, evil("job error"))));
  auto job = service.Run({"job"}, "1.1\ny\n1\n");
  expectShown(job.out, {"workflow", "project", "test", "job error"});
  EXPECT_NE(job.out.find("  1) " + shown("test") + "\n"), std::string::npos) << job.out;
  EXPECT_NE(job.out.find("Selected tests:\n 1. " + shown("test") + "\n"), std::string::npos);
  EXPECT_TRUE(
      job.out.ends_with("failed to post job request: bad request: " + shown("job error") + "\n"))
      << job.out;
}

TEST(HostileService, ControlsInTheBannerAreShown) {
  GitRepo repo;
  repo.Commit("first");
  repo.Git({"remote", "set-url", "origin", "https://git.example.com/fw\x1b]0;t\x07.git"});
  FakeService fake;
  fake.On("GET", "/session",
          JsonReply(200, R"({"code":200,"data":{"email":)" + q(evil("mail")) + "}}"));
  repo.tmp().Write("home/.config/orvctl/auth", authFile(fake.url(), "Acme"));
  auto r = RunOrvctl({"version"}, {.cwd = repo.root(), .env = {{"HOME", repo.home().string()}}});
  EXPECT_TRUE(r.out.starts_with("Logged in as " + shown("mail") +
                                " in https://git.example.com/fw\\x1b]0;t\\x07.git@"))
      << r.out;
  expectShown(r.out, {"mail"});
}

// A working copy with a first commit and a workspace, whose user is logged in to a fake service.
class HostileFiles : public LoggedInRepo {
 protected:
  HostileFiles() {
    repo_.Commit("first");
    fs::create_directories(repo_.root() / ".orvane");
  }
  void login(const std::string& org) const {
    repo_.tmp().Write("home/.config/orvctl/auth", authFile(fake_.url(), org));
  }
  std::vector<RecordedRequest> posts() const {
    std::vector<RecordedRequest> found;
    for (auto& r : fake_.requests()) {
      if (r.method == "POST") found.push_back(r);
    }
    return found;
  }
};

TEST_F(HostileFiles, ControlsInFileSetsAndErrorsAreShown) {
  fake_.On("GET", "/v0/acme/files",
           JsonReply(200, filesAnswer(evil("set"), evil("key"), evil("value"))));
  auto list = run({"files", "get"});
  EXPECT_EQ(list.out, "List of Files:\n0.\tName: " + shown("set") + "\n\tFile-Tree:\n\t└── " +
                          shown("key") + ": " + shown("value") + "\n");

  // An error text of the envelope, printed by the command itself and through the error line.
  fake_.On("GET", "/v0/acme/files", JsonReply(200, failure(200, evil("list error"))));
  auto printed = run({"files", "get"});
  expectShown(printed.out, {"list error"});
  fake_.On("GET", "/v0/acme/files", JsonReply(200, failure(500, evil("failed"))));
  auto failed = run({"files", "delete", "fw"});
  EXPECT_EQ(failed.out,
            "failed to fetch files list: internal server error: " + shown("failed") + "\n");
}

TEST_F(HostileFiles, VerboseAnswersHideCredentialsAndShowControls) {
  Reply reply = JsonReply(200, R"({"code":200,"data":[]})");
  reply.headers = {{"Authorization", "svc-secret-1"},
                   {"Proxy-Authorization", "Basic svc-secret-2"},
                   {"Set-Cookie", "session=svc-secret-3; Path=/"},
                   {"Cookie", "a=svc-secret-4"},
                   {"X-Note", evil("header")}};
  // Some HTTP server libraries refuse to send a header value holding controls: this answer is
  // written as given.
  RawHttpServer raw(reply);
  repo_.tmp().Write("home/.config/orvctl/auth", authFile(raw.url(), "acme"));
  auto r = run({"-v", "files", "get"});
  EXPECT_EQ(r.out.find("svc-secret"), std::string::npos) << r.out;
  for (const char* line : {"Authorization: ****\r\n", "Proxy-Authorization: ****\r\n",
                           "Set-Cookie: session=****; Path=/\r\n", "Cookie: a=****\r\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  expectShown(r.out, {"header"});
}

TEST_F(HostileFiles, TheOrganisationStaysOnePathSegment) {
  struct Case {
    std::string org;
    std::string target;   // as sent
    std::string decoded;  // as the service reads it
  } cases[] = {
      {"a/b?c#d e", "/v0/a%2Fb%3Fc%23d%20e/files", "/v0/a/b?c#d e/files"},
      {"acme/../../../admin?steal=", "/v0/acme%2F..%2F..%2F..%2Fadmin%3Fsteal=/files",
       "/v0/acme/../../../admin?steal=/files"},
      {"..", "/v0/%2E%2E/files", "/v0/../files"},
      {"\u00c4CME", "/v0/%C3%A4cme/files", "/v0/\u00e4cme/files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.org);
    login(c.org);
    fake_.On("GET", c.decoded, JsonReply(200, R"({"code":200,"data":[]})"));
    size_t before = fake_.requests().size();
    auto r = run({"files", "get"});
    EXPECT_EQ(r.out, "no files");
    auto requests = fake_.requests();
    ASSERT_EQ(requests.size(), before + 2);  // the banner's session check, then the listing
    EXPECT_EQ(requests.back().target, c.target);
  }
}

TEST_F(HostileFiles, AFileCutDuringTheUploadFailsIt) {
  const std::size_t size = 32 << 20;
  fs::path file = repo_.tmp().Write("out/fw.bin", std::string(size, 'x'));
  fake_.On("POST", "/v0/files", JsonReply(201, R"({"code":201,"data":{"name":"fw"}})"));
  // Once the service has a first MiB, the file loses most of the rest. The service's thread may
  // still be reading the aborted body after the test ends, so the watcher owns what it touches.
  auto cut = std::make_shared<std::atomic<bool>>(false);
  fake_.WatchBody([cut, file](std::size_t received) {
    if (received >= (1u << 20) && !cut->exchange(true)) fs::resize_file(file, 2u << 20);
  });
  auto r = run({"files", "add", "fw", file.string()}, "y\n");
  EXPECT_TRUE(*cut);
  EXPECT_EQ(r.out.find("Successfully"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("failed to add files: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("read " + file.string() + ": the file ended after "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" of its " + std::to_string(size) + " bytes\n"), std::string::npos) << r.out;
  for (const auto& post : posts()) EXPECT_FALSE(post.body_complete);
  EXPECT_FALSE(fs::exists(repo_.root() / ".orvane/storage"));
}

TEST_F(HostileFiles, TheStorageConfigurationIsNeverWrittenThroughALink) {
  fs::path upload = repo_.tmp().Write("out/fw.bin", "firmware");
  fs::path bashrc = repo_.tmp().Write("home/.bashrc", "precious\n");
  fs::path elsewhere = repo_.tmp().path() / "elsewhere";
  fs::path outside = repo_.tmp().Write("elsewhere/fw-images/storage.yaml", "precious\n");
  const fs::path storage = repo_.root() / ".orvane/storage";
  struct Case {
    const char* name;
    fs::path link;
    fs::path to;
    std::string storage_name;
    std::string error;
  } cases[] = {
      {"link at the file", storage / "fw-images/storage.yaml", bashrc, "fw-images",
       "failed to create configuration: failed to write storage configuration: refusing to "
       "write " +
           (storage / "fw-images/storage.yaml").string() + ": it is a symbolic link\n"},
      {"link at a directory on the way", storage, elsewhere, "fw-images",
       "failed to create configuration: failed to create directory: refusing to write " +
           storage.string() + ": it is a symbolic link\n"},
      {"line break in the name",
       {},
       {},
       "fw\nextra: 1",
       "failed to create configuration: invalid storage name \"fw\\nextra: 1\": it must not "
       "contain control characters\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(storage);
    if (!c.link.empty()) {
      fs::create_directories(c.link.parent_path());
      fs::create_symlink(c.to, c.link);
    }
    fake_.On("POST", "/v0/files",
             JsonReply(201, R"({"code":201,"data":{"name":)" + q(c.storage_name) + "}}"));
    auto r = run({"files", "add", c.storage_name, upload.string()}, "y\n");
    EXPECT_TRUE(r.out.ends_with("(y/N): " + c.error)) << r.out;
    EXPECT_EQ(ReadFile(bashrc), "precious\n");
    EXPECT_EQ(ReadFile(outside), "precious\n");
  }
}

}  // namespace
}  // namespace orvctl::testing
