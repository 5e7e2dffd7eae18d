// `orvctl sync` against a fake service, in a working copy with a bare origin.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/json/json_value.h"
#include "tests/e2e/logged_in_repo.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

// Runs the real `orvctl sync` command against a fake service and checks its output, its exit
// status and the requests the service recorded. A fixture builds a fresh repository with a pushed
// .orvane workspace for each test; a test then names a host remote, registers the project list and
// a reply to the upload, and runs the command with the answer to its prompt on standard input.
// Replies must be registered before the run that needs them. Recorded requests pile up within a
// test, so one with several runs compares counts or looks at the last upload.
constexpr char kId[] = "01ARZ3NDEKTSV4RRFFQ69G5FA1";
// Ends in the same identifier as kId; the two must change together, or uploads() finds nothing.
constexpr char kSyncPath[] = "/v0/synchronization/01ARZ3NDEKTSV4RRFFQ69G5FA1";
// Has no newline: the answer comes from a pipe and is not echoed, so whatever the command prints
// next follows the colon directly.
constexpr char kQuestion[] = "Do you want to synchronize this commit? (y/N):";
// The blank line and the ampersand exercise both the indented display of the message and its query
// encoding. There is no final newline here, but the commit that git stores has one.
constexpr char kMessage[] = "Sync fixtures\n\nSecond paragraph & more";
// A test file that is not text: a NUL byte and a carriage return.
constexpr std::string_view kBinaryTest("steps:\n\0binary\r\n", 16);

class Sync : public LoggedInRepo {
 protected:
  // Lays out files that sync treats in three ways: five are uploaded, top.yaml and
  // workflows/x.yaml are skipped with a message, and README.md, other/a/b.yaml and T.YAML are left
  // out without one. The expected lists in the tests depend on this set, so a new file here
  // changes them.
  Sync() {
    repo_.Write(".orvane/README.md", "read me\n");
    repo_.Write(".orvane/duts/dut-a/dut.yaml", "dut: a\n");
    repo_.Write(".orvane/duts/dut-a/pre.yaml", "pre: a\n");
    repo_.Write(".orvane/other/a/b.yaml", "other\n");
    repo_.Write(".orvane/storage/s/storage.yml", "storage: s\n");
    repo_.Write(".orvane/top.yaml", "top\n");
    repo_.Write(".orvane/workflows/wf/tests/T.YAML", "upper\n");
    // The view carries its length of 16, so the string keeps the NUL and what follows it; building
    // it from a plain literal would stop after "steps:\n".
    repo_.Write(".orvane/workflows/wf/tests/test.yaml", std::string(kBinaryTest));
    repo_.Write(".orvane/workflows/wf/workflow.yaml", "name: wf\n");
    repo_.Write(".orvane/workflows/x.yaml", "x\n");
    head_ = repo_.Commit(kMessage);
    // Puts the commit on origin, so that a sync without -f passes the pushed check unless the test
    // commits again.
    repo_.Push();
  }

  // Answers the project list with a decoy first, whose identifier and URL both differ, so an
  // upload reaches kSyncPath only if the command picks the project by its URL. A later call
  // replaces the answer, which BacklinksByProvider relies on.
  void project(const std::string& provider, const std::string& url) {
    fake_.On("GET", "/v0/acme/projects",
             JsonReply(200, ProjectsAnswer({ProjectJson("01ARZ3NDEKTSV4RRFFQ69G5FA0", provider,
                                                        "https://elsewhere.example/a/b"),
                                            ProjectJson(kId, provider, url)})));
  }

  // The remote "origin" is a local path; a second remote names the repository on a host.
  void upstream(const std::string& url) { repo_.Git({"remote", "add", "upstream", url}); }

  // The commit as `git log` prints it: each message line is indented by four spaces, and a blank
  // line separates the text from the question.
  std::string commitText(const std::string& hash) const {
    return "commit " + hash +
           "\nAuthor: Ada Tester <ada@example.com>\nDate:   Tue Mar 04 09:15:00 2025 +0100\n\n"
           "    Sync fixtures\n\n    Second paragraph & more\n\n";
  }

  // Picks the uploads from everything the service recorded in this test, incomplete ones included.
  // The path is compared without the query, which is recorded separately.
  std::vector<RecordedRequest> uploads() const {
    std::vector<RecordedRequest> out;
    for (auto& r : fake_.requests()) {
      if (r.path == kSyncPath) out.push_back(r);
    }
    return out;
  }

  // The hash of the constructor's commit. It does not follow later commits, so a test that adds
  // one keeps that hash itself.
  std::string head_;
};

TEST_F(Sync, UploadsTheWorkspaceFiles) {
  // The remote is in SSH form and the project's URL is HTTPS without ".git"; the two must still be
  // matched.
  upstream("git@github.com:acme/fw.git");
  project("github", "https://github.com/acme/fw");
  // With status 200 the body does not matter: the run succeeds although this is not JSON.
  fake_.On("POST", kSyncPath, JsonReply(200, "not even JSON"));
  auto r = run({"-v", "sync", "-r", "upstream"}, "YES\n");
  EXPECT_EQ(r.exit_code, 0);
  // Only the project list is dumped; the upload never is.
  std::string out = r.out;
  auto dump = out.find("Request:");
  ASSERT_NE(dump, std::string::npos) << out;
  EXPECT_EQ(out.find("/v0/synchronization"), std::string::npos) << out;
  auto starting = out.find("Starting synchronization");
  // Must stop the test here, as substr() below throws when given npos.
  ASSERT_NE(starting, std::string::npos) << out;
  // Nothing but the commit and the question may come before the first dumped request.
  EXPECT_EQ(out.substr(0, dump), commitText(head_) + kQuestion);
  EXPECT_EQ(out.substr(starting),
            "Starting synchronization with local data...\n"
            "Skipping top.yaml: Invalid directory structure\n"
            "Skipping workflows/x.yaml: Invalid directory structure\n"
            "Synchronization request sent.\n");

  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  const auto& up = sent[0];
  EXPECT_TRUE(up.body_complete);
  EXPECT_EQ(up.Header("Authorization"), "api-token");
  EXPECT_EQ(up.Header("Cookie"), std::nullopt);
  // An absent header becomes an empty string, so it fails the expectation instead of being read as
  // a value.
  EXPECT_TRUE(up.Header("Content-Type").value_or("").starts_with("multipart/form-data; boundary="));
  std::vector<std::pair<std::string, std::string>> parts;
  for (const auto& p : up.parts) {
    EXPECT_EQ(p.name, "files");
    EXPECT_EQ(p.content_type, "application/octet-stream");
    parts.emplace_back(p.filename, p.content);
  }
  // Compares order as well as content: parts come sorted by path, with names relative to .orvane.
  // The binary file must arrive byte for byte.
  EXPECT_EQ(parts, (std::vector<std::pair<std::string, std::string>>{
                       {"duts/dut-a/dut.yaml", "dut: a\n"},
                       {"duts/dut-a/pre.yaml", "pre: a\n"},
                       {"storage/s/storage.yml", "storage: s\n"},
                       {"workflows/wf/tests/test.yaml", std::string(kBinaryTest)},
                       {"workflows/wf/workflow.yaml", "name: wf\n"},
                   }));
  std::string backlink = "https://github.com/acme/fw/commit/" + head_;
  // Spaces become "+", a newline %0A and the ampersand %26, so "more" plus the stored final
  // newline ends the query as "more%0A".
  EXPECT_EQ(up.query, "backlink=https%3A%2F%2Fgithub.com%2Facme%2Ffw%2Fcommit%2F" + head_ +
                          "&commit_hash=" + head_ +
                          "&commit_message=Sync+fixtures%0A%0ASecond+paragraph+%26+more%0A");
  EXPECT_EQ(up.Param("commit_message"), std::string(kMessage) + "\n");
  EXPECT_EQ(up.Param("backlink"), backlink);
}

// validate checks every document that sync uploads, and the misplaced ones in the folders of the
// workspace besides (workflows/x.yaml, other/a/b.yaml), which sync leaves out: the one way the
// two differ.
TEST_F(Sync, ValidateChecksWhatSyncUploadsAndTheMisplacedDocuments) {
  // A report on standard output has no banner before it.
  auto report = RunOrvctl({"validate", "-F", "json"},
                          {.cwd = repo_.root(), .env = {{"HOME", repo_.home().string()}}});
  auto parsed = json::ParseJson(report.out, json::KeyOrder::kText);
  ASSERT_TRUE(parsed.has_value()) << report.out << report.err;
  std::vector<std::string> checked;
  for (const auto& file : parsed->Find("files")->array()) {
    // Drops the leading ".orvane/" so that the paths compare with the upload's part names, which
    // lack it.
    checked.push_back(file.Find("path")->string().substr(std::string(".orvane/").size()));
  }
  EXPECT_EQ(checked, (std::vector<std::string>{
                         "duts/dut-a/dut.yaml",
                         "duts/dut-a/pre.yaml",
                         "other/a/b.yaml",
                         "storage/s/storage.yml",
                         "workflows/wf/tests/test.yaml",
                         "workflows/wf/workflow.yaml",
                         "workflows/x.yaml",
                     }));

  upstream("git@github.com:acme/fw.git");
  project("github", "https://github.com/acme/fw");
  fake_.On("POST", kSyncPath, JsonReply(200, ""));
  ASSERT_EQ(run({"sync", "-f", "-r", "upstream"}, "y\n").exit_code, 0);
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  std::vector<std::string> uploaded;
  for (const auto& part : sent[0].parts) uploaded.push_back(part.filename);
  std::vector<std::string> misplaced;
  // Both ranges must be sorted. The expectation above pins the order of the checked paths, and
  // UploadsTheWorkspaceFiles pins that of the parts. Seven checked less five uploaded leaves two.
  std::set_difference(checked.begin(), checked.end(), uploaded.begin(), uploaded.end(),
                      std::back_inserter(misplaced));
  EXPECT_EQ(misplaced, (std::vector<std::string>{"other/a/b.yaml", "workflows/x.yaml"}));
  // The difference alone would not reveal a file that is uploaded but never checked; this does.
  EXPECT_TRUE(std::includes(checked.begin(), checked.end(), uploaded.begin(), uploaded.end()));
}

// The link's shape depends on the project's provider, not on the host, which is the same in each
// case. The provider is matched with case, so "GitHub" is refused where "github" works.
TEST_F(Sync, BacklinksByProvider) {
  upstream("https://review.example/platform/firmware");
  struct Case {
    std::string provider;
    std::string url;
    std::string backlink;  // empty: unsupported
  } cases[] = {
      {"github", "https://review.example/platform/firmware",
       "https://review.example/platform/firmware/commit/"},
      {"gitlab", "https://review.example/platform/firmware",
       "https://review.example/platform/firmware/-/commit/"},
      {"gerrit", "https://review.example/platform/firmware",
       "https://review.example/platform/plugins/gitiles/firmware/+/"},
      {"GitHub", "https://review.example/platform/firmware", ""},
  };
  fake_.On("POST", kSyncPath, JsonReply(200, ""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider + " " + c.url);
    project(c.provider, c.url);
    // Uploads of earlier cases are still recorded, so each case counts from here.
    size_t before = uploads().size();
    auto r = run({"sync", "-f", "-r", "upstream"}, "y\n");
    EXPECT_EQ(r.exit_code, c.backlink.empty() ? 1 : 0);
    if (c.backlink.empty()) {
      EXPECT_TRUE(r.out.ends_with(
          "failed to synchronize: failed to create backlink: unsupported VCS provider: GitHub\n"))
          << r.out;
      // The link is built before anything is sent, so a refused provider leaves no upload behind.
      EXPECT_EQ(uploads().size(), before);
      continue;
    }
    auto sent = uploads();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().Param("backlink"), c.backlink + head_);
  }
}

// Two remotes play different parts: the one given with -r selects the project, while the pushed
// check fetches from origin.
TEST_F(Sync, PushedCheckUsesOriginAndForceSkipsIt) {
  upstream("https://gitlab.example/acme/fw.git");
  project("gitlab", "https://gitlab.example/acme/fw");
  fake_.On("POST", kSyncPath, JsonReply(200, ""));
  std::string local = repo_.Commit("not pushed yet");
  auto r = run({"sync", "-r", "upstream"}, "y\n");
  EXPECT_TRUE(r.out.ends_with("commit " + local + " is not pushed to remote\n")) << r.out;
  EXPECT_TRUE(uploads().empty());

  // With -f nothing is fetched: an unreachable origin does not matter.
  repo_.Git({"remote", "set-url", "origin", (repo_.tmp().path() / "gone.git").string()});
  r = run({"sync", "-f", "-r", "upstream"}, "y\n");
  EXPECT_TRUE(r.out.ends_with("Synchronization request sent.\n")) << r.out;
  ASSERT_EQ(uploads().size(), 1u);
  // The upload names the new local commit, not head_, although origin has never received it.
  EXPECT_EQ(uploads()[0].Param("commit_hash"), local);
  // The same command without -f now fails at the fetch, which shows that only the flag let the
  // previous run through.
  r = run({"sync", "-r", "upstream"}, "y\n");
  EXPECT_NE(r.out.find("failed to check if remote is up-to-date: failed to fetch from remote: "),
            std::string::npos)
      << r.out;
}

TEST_F(Sync, RunFailures) {
  upstream("https://gitlab.example/acme/fw.git");
  project("gitlab", "https://gitlab.example/acme/fw");
  // Git does not track empty directories, so this leaves the working copy clean.
  fs::create_directories(repo_.root() / "sub");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    // Searched for anywhere in the output, since some messages go on with details after this text.
    std::string tail;
    // Empty except in the case that runs from "sub".
    fs::path cwd;
  } cases[] = {
      {{"sync", "-r", "upstream"}, "no\n", std::string(kQuestion) + "Synchronization cancelled\n"},
      {{"sync", "-r", "upstream"},
       "\n",
       std::string(kQuestion) + "failed to read user input: unexpected newline\n"},
      // Standard input is not a terminal: its end names the flag that answers.
      {{"sync", "-r", "upstream"},
       "",
       std::string(kQuestion) +
           "failed to read user input: no answer to \"Do you want to synchronize this "
           "commit?\": standard input has ended; confirm with --yes\n"},
      // The path is relative to the current directory, not to the repository root.
      {{"sync", "-r", "upstream"},
       "y\n",
       "failed to synchronize: directory .orvane does not exist\n",
       repo_.root() / "sub"},
      {{"sync", "-r", "upstream", "-p", ".orvane/README.md"},
       "y\n",
       "failed to synchronize: .orvane/README.md is not a directory\n"},
      {{"sync", "-r", "nothere"},
       "y\n",
       "failed to synchronize: failed to parse git config: failed to get remote nothere: "},
      {{"sync"},
       "y\n",
       "failed to synchronize: your git repository is not integrated with any projects\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    auto r = run(c.args, c.input, c.cwd);
    // Declining is no failure; everything else here is.
    EXPECT_EQ(r.exit_code, c.tail.ends_with("Synchronization cancelled\n") ? 0 : 1);
    EXPECT_NE(r.out.find(c.tail), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Starting synchronization"), std::string::npos) << r.out;
  }
  // Holds for all the cases together: none of them may reach the upload.
  EXPECT_TRUE(uploads().empty());

  repo_.Write("dirty.txt", "x");
  auto dirty = run({"sync"}, "y\n");
  // Compares the whole output: an untracked file is enough to stop the run before the commit or
  // the question is shown.
  EXPECT_EQ(dirty.out, "please commit or stash your changes before synchronizing\n");
  // Leaves the missing remote as the one thing wrong in the next run.
  fs::remove(repo_.root() / "dirty.txt");

  // The pre-check ends the run with status 1.
  repo_.Git({"remote", "remove", "origin"});
  auto unprepared = run({"sync"}, "y\n");
  EXPECT_EQ(unprepared.exit_code, 1);
  EXPECT_NE(unprepared.err.find("remote 'origin' does not exist"), std::string::npos)
      << unprepared.err;
}

TEST_F(Sync, ServiceRefusalCarriesTheEnvelopeError) {
  upstream("https://gitlab.example/acme/fw.git");
  project("gitlab", "https://gitlab.example/acme/fw");
  // The text of "error" must reach the user as the end of the message.
  fake_.On("POST", kSyncPath, JsonReply(400, R"({"code":400,"error":"workflow wf is invalid"})"));
  auto r = run({"sync", "-r", "upstream"}, "y\n");
  EXPECT_TRUE(
      r.out.ends_with("failed to synchronize: error sending synchronization request: "
                      "failed to synchronize project: workflow wf is invalid\n"))
      << r.out;
  // Takes the place of the 400 reply. A failure status has its body parsed, so HTML gives a parse
  // error, unlike the non-JSON body that passes with status 200.
  fake_.On("POST", kSyncPath, JsonReply(502, "<html>"));
  r = run({"sync", "-r", "upstream"}, "y\n");
  EXPECT_NE(r.out.find("failed to synchronize: error sending synchronization request: error "
                       "unmarshalling response: "),
            std::string::npos)
      << r.out;
}

TEST_F(Sync, ControlsFromTheRepositoryAreShownNotObeyed) {
  upstream("git@github.com:acme/fw.git");
  project("github", "https://github.com/acme/fw");
  fake_.On("POST", kSyncPath, JsonReply(200, ""));
  // Lies directly under .orvane, so it is skipped as misplaced and its name gets printed.
  repo_.Write(".orvane/x\x1b[2J.yaml", "x\n");
  repo_.Commit("retitle\x1b]0;pwned\x07 me");
  repo_.Push();
  auto r = run({"sync", "-r", "upstream"}, "y\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // No raw escape byte may appear in the output; the checks below want each control spelled out,
  // such as \x1b for the escape.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("retitle\\x1b]0;pwned\\x07 me"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skipping x\\x1b[2J.yaml: Invalid directory structure\n"), std::string::npos)
      << r.out;
  // What is sent is the repository's own text.
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].Param("commit_message"), "retitle\x1b]0;pwned\x07 me\n");
}

TEST_F(Sync, UnreadableFileEndsTheUploadIncomplete) {
  upstream("https://gitlab.example/acme/fw.git");
  project("gitlab", "https://gitlab.example/acme/fw");
  // The service would accept the upload, so the failure below can come only from the client's
  // side.
  fake_.On("POST", kSyncPath, JsonReply(200, ""));
  // A link whose target is missing cannot be opened; a link that leaves the workspace is not
  // followed at all.
  fs::create_symlink("missing.yaml", repo_.root() / ".orvane/workflows/wf/tests/z.yaml");
  fs::create_symlink(repo_.home() / "secret.yaml", repo_.root() / ".orvane/workflows/wf/out.yaml");
  // The path climbs out of the repository into the home directory, so the link's target exists but
  // is not part of the commit.
  repo_.Write("../home/secret.yaml", "secret\n");
  // The links are committed and pushed so that neither the check for uncommitted changes nor the
  // pushed check ends the run first.
  repo_.Commit("links");
  repo_.Push();
  auto r = run({"sync", "-r", "upstream"}, "y\n");
  EXPECT_NE(r.out.find("Skipping workflows/wf/out.yaml: symbolic link points outside the "
                       "workspace\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("failed to synchronize: error sending synchronization request: error "
                       "sending request: Post \""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("failed packaging directory: failed to open file "
                       ".orvane/workflows/wf/tests/z.yaml: open "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Synchronization request sent."), std::string::npos) << r.out;
  // Passes too when no upload was recorded; one that was must be cut short and must not hold the
  // outside file's content.
  for (const auto& up : uploads()) {
    EXPECT_FALSE(up.body_complete);
    for (const auto& part : up.parts) EXPECT_NE(part.content, "secret\n");
  }
}

}  // namespace
}  // namespace orvctl::testing
