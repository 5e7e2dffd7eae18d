// orvctl in a build pipeline: exit statuses, questions that nobody answers, answer lines without
// end, JSON output, and the README's CI examples run line by line.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/json/json_value.h"
#include "tests/e2e/pipeline_repo.h"
#include "tests/support/test_jwt.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

// Gives these tests a suite name of their own. The base class's constructor makes a new workspace
// and sets the success answers for each test, so a test only has to replace what it wants to go
// wrong.
class Pipeline : public PipelineRepo {};

// One command line with its standard input. The method and path name the request whose answer
// decides the outcome; the other requests of the same run, such as listings, keep succeeding.
struct Command {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string method;  // the command's own request
  std::string path;
};

// Runs each of the 11 commands in each of the 6 situations, 66 runs, and then some single cases.
// The statuses told apart are 0 for success, 1 for failure, 4 for a missing or refused login and
// 80 for a bad command line.
TEST_F(Pipeline, ExitStatusesTellTheTruth) {
  // exp counts seconds from 1970, so 1000 is long past and the token has to be refreshed before
  // use.
  const std::string expired = MakeTestJwt(R"({"exp":1000})");
  const std::string api_token_login =
      R"({"access_token":"","refresh_token":"","user_token":"api-token","user_org":"Acme","api_url":")" +
      fake_.url() + R"("})";
  // Access and refresh token without a user_token, the opposite of the login above, so that the
  // run takes the refresh path.
  const std::string expired_login = R"({"access_token":")" + expired +
                                    R"(","refresh_token":"r","user_token":"","user_org":"Acme",)"
                                    R"("api_url":")" +
                                    fake_.url() + R"("})";
  // Only "integration delete" needs answers on standard input here; the others get all they need
  // from their arguments. For "secrets get" the workflow listing is itself the deciding request,
  // since the secrets' names come with it.
  const std::vector<Command> commands = {
      {"sync", {"sync", "--yes", "-f", "-r", "upstream"}, "", "POST", kSyncPath},
      {"job", {"job", "-w", "nightly", "Binary=build/coreboot.rom"}, "", "POST", kJobPath},
      {"files add", {"files", "add", "fw", "build/coreboot.rom"}, "", "POST", "/v0/files"},
      {"files get", {"files", "get"}, "", "GET", "/v0/acme/files"},
      {"files get NAME", {"files", "get", "fw"}, "", "GET", "/v0/acme/files"},
      {"files update", {"files", "update", "fw", "build/coreboot.rom"}, "", "PUT", kFileSetPath},
      {"files delete", {"files", "delete", "fw"}, "", "DELETE", kFileSetPath},
      {"secrets update", {"secrets", "update", "K", "V", "-w", "nightly"}, "", "PUT", kSecretsPath},
      {"secrets get", {"secrets", "get", "-w", "nightly"}, "", "GET", "/v0/acme/workflows"},
      {"integration add",
       {"integration", "add", "-s", "github:acme/other"},
       "",
       "POST",
       "/v0/project"},
      {"integration delete",
       {"integration", "delete"},
       "1\ny\n",
       "DELETE",
       std::string("/v0/project/") + kPipelineProject},
  };
  // What the service or the machine does to a run: the answer to the command's own request (the
  // others succeed), and the auth file ("" for none).
  struct Want {
    const char* situation;
    // Unset keeps the success answer, so that a failure in that row can come only from the login.
    std::optional<Reply> own_answer;
    std::string auth;
    int status;
  };
  // The 404 has an empty body and must still give 1, while the 401 gives 4 just like a login that
  // is absent or cannot be refreshed. A script can therefore tell "log in again" from other
  // failures.
  const Want wants[] = {
      {"success", {}, api_token_login, 0},
      {"500", JsonReply(500, R"({"code":500,"error":"it broke"})"), api_token_login, 1},
      {"404", JsonReply(404, ""), api_token_login, 1},
      {"401", JsonReply(401, R"({"code":401,"error":"token expired"})"), api_token_login, 4},
      {"expired login, refresh refused", {}, expired_login, 4},
      {"not logged in", {}, "", 4},
  };
  for (const auto& command : commands) {
    for (const auto& want : wants) {
      SCOPED_TRACE(std::string(command.name) + ", " + want.situation);
      // Puts all success answers back before one is replaced. Without it the 500 set for one
      // situation would still be there in the next, and this call must come before the replacement
      // or it would undo it.
      SucceedEverywhere();
      // Set for every run but of use only to the expired login; the API token login has no refresh
      // token to spend.
      fake_.On("POST", "/token/refresh", JsonReply(401, R"({"code":401,"error":"no"})"));
      if (want.own_answer) fake_.On(command.method, command.path, *want.own_answer);
      if (want.auth.empty()) {
        fs::remove(authFile());
      } else {
        repo_.tmp().Write("home/.config/orvctl/auth", want.auth);
      }
      auto r = exec(command.args, {.stdin_data = command.input});
      EXPECT_EQ(r.exit_code, want.status) << r.out << r.err;
      if (want.status != 0) {
        // exec() has already cut the banner, so what remains is the command's own message.
        EXPECT_FALSE(r.out.empty()) << "a failure says why";
      }
    }
  }

  // Situations of one command each.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    // An empty path stands for the working copy's root, which exec() fills in.
    fs::path cwd;
  } cases[] = {
      {"valid workspace", {"validate"}, "", 0, {}},
      {"sync declined", {"sync", "-f", "-r", "upstream"}, "n\n", 0, {}},
      {"sync answered yes", {"sync", "-f", "-r", "upstream"}, "y\n", 0, {}},
      {"job command-line error", {"job", "--no-such-flag"}, "", 80, {}},
      {"sync command-line error", {"sync", "--yes=maybe"}, "", 80, {}},
      {"no command", {}, "", 80, {}},
      {"validate outside a workspace", {"validate"}, "", 1, repo_.home()},
      {"sync outside a workspace", {"sync", "--yes"}, "", 1, repo_.home()},
      {"files get outside a workspace", {"files", "get"}, "", 1, repo_.home()},
      {"login refused", {"login", "a@b.c", "pw", "--api", fake_.url()}, "", 1, {}},
      {"help", {"files", "add", "--help"}, "", 0, {}},
  };
  SucceedEverywhere();
  // Wrong credentials given to login are an ordinary failure with status 1, unlike the 4 that
  // other commands give for a refused login.
  fake_.On("POST", "/login", JsonReply(401, R"({"code":401,"error":"wrong"})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before each case, because the last situation above removed the file and a case such
    // as the login may change it.
    repo_.tmp().Write("home/.config/orvctl/auth", api_token_login);
    auto r = exec(c.args, {.cwd = c.cwd, .stdin_data = c.input});
    EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
  }

  // Invalid and unreadable documents fail validate, after its report.
  repo_.Write(".orvane/workflows/nightly/workflow.yaml", "name: nightly\n");
  // The workflow just written has a name but no runs-on, so it can be read but is not valid.
  auto invalid = exec({"validate"});
  EXPECT_EQ(invalid.exit_code, 1);
  EXPECT_NE(invalid.out.find("runs-on is required"), std::string::npos) << invalid.out;
  // The report must be the last thing printed, with no general error line after it, although the
  // status is 1.
  EXPECT_TRUE(invalid.out.ends_with("- runs-on is required\n")) << "nothing more is printed";
  // Takes the invalid document away, so that the next failure can come only from the unreadable
  // one.
  fs::remove(repo_.root() / ".orvane/workflows/nightly/workflow.yaml");
  // A directory with a document's name cannot be read as a file. This works for root too, whom
  // permission bits would not stop.
  fs::create_directories(repo_.root() / ".orvane/duts/x.yaml");
  auto unreadable = exec({"validate"});
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_NE(unreadable.out.find("validation failed: "), std::string::npos) << unreadable.out;
}

// A service answer that leaves the operation undone fails the command, with the red line of old.
TEST_F(Pipeline, AnswersThatLeaveTheOperationUndoneFail) {
  // The replies all have HTTP status 200; it is the code inside the body that counts. So 202 for
  // an update gives 1 and 401 gives 4, and a code that means success for one operation, such as
  // 201, is a failure for a listing or a deletion.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string method, path;
    Reply reply;
    std::string out;
    int status;
  } cases[] = {
      {"files get, code 201",
       {"files", "get"},
       "GET",
       "/v0/acme/files",
       JsonReply(200, R"({"code":201})"),
       "failed to get files list: \n",
       1},
      {"files get of a missing name",
       {"files", "get", "nope"},
       "GET",
       "/v0/acme/files",
       JsonReply(200, "{\"code\":200,\"data\":[" + fileSet() + "]}"),
       "no files with name nope\n",
       1},
      {"files delete, code 201",
       {"files", "delete", "fw"},
       "DELETE",
       kFileSetPath,
       JsonReply(200, R"({"code":201})"),
       "failed to delete files\nerror:\n",
       1},
      {"files update, code 202",
       {"files", "update", "fw", "build/coreboot.rom"},
       "PUT",
       kFileSetPath,
       JsonReply(200, R"({"code":202,"error":"queued"})"),
       "failed to update files\nerror: queued\n",
       1},
      {"files update, code 401",
       {"files", "update", "fw", "build/coreboot.rom"},
       "PUT",
       kFileSetPath,
       JsonReply(200, R"({"code":401,"error":"who?"})"),
       "failed to update files\nerror: who?\n",
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SucceedEverywhere();
    fake_.On(c.method, c.path, c.reply);
    auto r = exec(c.args);
    // Only the end is compared, since a command may print progress lines before its result.
    EXPECT_TRUE(r.out.ends_with(c.out)) << r.out;
    EXPECT_EQ(r.exit_code, c.status);
  }
}

// Standard input at its end, not a terminal: where a question would guess, nothing is sent and
// the error names the flag; the flags answer instead; an empty line still takes the default.
TEST_F(Pipeline, NoAnswerIsTakenFromNobody) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // An empty string is input that has ended; "\n" is a user who pressed Enter. The two must not
    // be mixed up: "job" fails on the first and takes nightly, the first workflow, on the second.
    std::string input;
    // Not every unanswered question is fatal. The configuration question of "files add" counts as
    // a no, and the upload goes ahead with status 0; a missing workflow or confirmation gives 1.
    int status;
    std::string out_end;                                    // how standard output ends
    std::vector<std::pair<std::string, std::string>> sent;  // requests that must (not) arrive
  } cases[] = {
      {"job without -w",
       {"job", "Binary=build/coreboot.rom"},
       "",
       1,
       "Select a workflow (defaults to first): no answer to \"Select a workflow\": standard input "
       "has ended; name the workflow with -w\n",
       {}},
      {"job with -w",
       {"job", "-w", "weekly"},
       "",
       0,
       "Selected all tests\nSuccessfully started\n",
       {{"POST", kJobPath}}},
      {"job, empty line for the workflow",
       {"job"},
       "\n",
       0,
       "Selected workflow: nightly\nDo you want to select partial tests to be run? (y/N): "
       "Selected all tests\nSuccessfully started\n",
       {{"POST", kJobPath}}},
      {"job, tests asked for and not given",
       {"job", "-w", "nightly"},
       "y\n",
       1,
       "failed to read input: no answer to \"Select tests\": standard input has ended; name the "
       "tests with -t\n",
       {}},
      {"secrets get without -w",
       {"secrets", "get"},
       "",
       1,
       "failed to get workflow: no answer to \"Select a workflow\": standard input has ended; "
       "name the workflow with -w\n",
       {}},
      {"secrets update without -w",
       {"secrets", "update", "K", "V"},
       "",
       1,
       "no answer to \"Select a workflow\": standard input has ended; name the workflow with -w\n",
       {}},
      {"secrets get, empty line",
       {"secrets", "get"},
       "\n",
       0,
       "Selected workflow: nightly\n"
       "Secrets:\n0. A\n1. B\n",
       {}},
      {"sync without --yes",
       {"sync", "-f", "-r", "upstream"},
       "",
       1,
       "Do you want to synchronize this commit? (y/N):failed to read user input: no answer to "
       "\"Do you want to synchronize this commit?\": standard input has ended; confirm with "
       "--yes\n",
       {}},
      {"sync, empty line",
       {"sync", "-f", "-r", "upstream"},
       "\n",
       1,
       "failed to read user input: unexpected newline\n",
       {}},
      {"sync --yes",
       {"sync", "-y", "-f", "-r", "upstream"},
       "",
       0,
       "Synchronization request sent.\n",
       {{"POST", kSyncPath}}},
      {"files add, configuration question unanswered",
       {"files", "add", "fw", "build/coreboot.rom"},
       "",
       0,
       "Do you want to create the configuration for this file? (y/N): \n",
       {{"POST", "/v0/files"}}},
      {"files add, empty line",
       {"files", "add", "fw", "build/coreboot.rom"},
       "\n",
       0,
       "Do you want to create the configuration for this file? (y/N): ",
       {{"POST", "/v0/files"}}},
      {"files add --no-config",
       {"files", "add", "fw", "build/coreboot.rom", "--no-config"},
       "",
       0,
       "└── lib: ...\n",
       {{"POST", "/v0/files"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SucceedEverywhere();
    // The service keeps its record of requests for the whole test, so earlier cases are counted
    // too. Only the difference between before and after belongs to this run.
    size_t before_posts = received("POST", kJobPath).size() + received("POST", kSyncPath).size() +
                          received("PUT", kSecretsPath).size() +
                          received("POST", kBinariesPath).size();
    auto r = exec(c.args, {.stdin_data = c.input});
    EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with(c.out_end)) << r.out;
    size_t after_posts = received("POST", kJobPath).size() + received("POST", kSyncPath).size() +
                         received("PUT", kSecretsPath).size() +
                         received("POST", kBinariesPath).size();
    // The sum includes binary uploads: a job that fails for want of a workflow must not have
    // uploaded its image to the default one first.
    if (c.status != 0) {
      EXPECT_EQ(after_posts, before_posts) << "nothing is started on a guess";
    }
    // Holds for each case, whether the question was left open, answered with an empty line or
    // switched off by --no-config.
    EXPECT_FALSE(fs::exists(repo_.root() / ".orvane/storage/fw/storage.yaml"));
  }

  auto created = exec({"files", "add", "fw", "build/coreboot.rom", "--config"});
  EXPECT_EQ(created.exit_code, 0) << created.out;
  // With --config the question must not even be printed, as its answer is already known.
  EXPECT_EQ(created.out.find("(y/N)"), std::string::npos) << created.out;
  EXPECT_TRUE(fs::exists(repo_.root() / ".orvane/storage/fw/storage.yaml"));
  auto both = exec({"files", "add", "fw", "build/coreboot.rom", "--config", "--no-config"});
  // The two flags contradict each other. This gives 1, not the 80 of an unknown flag.
  EXPECT_EQ(both.exit_code, 1);
}

// A remote with several URLs: nobody can pick one, --remote-url does.
TEST_F(Pipeline, TheRemoteURLChoiceHasAFlag) {
  // Adds a second URL beside the https one from the fixture, so that the remote name alone no
  // longer decides.
  repo_.Git({"remote", "set-url", "--add", "upstream", "git@github.com:acme/fw.git"});
  auto unanswered = exec({"sync", "--yes", "-f", "-r", "upstream"});
  EXPECT_EQ(unanswered.exit_code, 1);
  // --yes confirms the synchronization but does not choose a URL, so the run still stops at this
  // question.
  EXPECT_TRUE(unanswered.out.ends_with(
      "Select a URL: failed to synchronize: failed to parse git config: failed to read user "
      "input: no answer to \"Select a URL\": standard input has ended; choose it with "
      "--remote-url\n"))
      << unanswered.out;
  EXPECT_TRUE(received("POST", kSyncPath).empty());

  auto chosen =
      exec({"sync", "--yes", "-f", "-r", "upstream", "--remote-url", "git@github.com:acme/fw.git"});
  EXPECT_EQ(chosen.exit_code, 0) << chosen.out;
  // Exactly one, as the unanswered run before it sent nothing.
  EXPECT_EQ(received("POST", kSyncPath).size(), 1u);
  auto foreign = exec({"sync", "--yes", "-f", "-r", "upstream", "-u", "https://elsewhere/x.git"});
  EXPECT_EQ(foreign.exit_code, 1);
  // The flag picks among the remote's own URLs; it cannot bring in another.
  EXPECT_TRUE(foreign.out.ends_with("remote upstream has no URL https://elsewhere/x.git\n"))
      << foreign.out;
}

// At a terminal whose input ends, the questions keep their old behaviour.
TEST_F(Pipeline, ATerminalKeepsTheQuestionsDefaults) {
  // No input at all, but from a terminal: the workflow falls back to the first and the tests to
  // all of them, where the same end of input from a pipe is an error.
  auto job = exec({"job"}, {.stdin_tty = true});
  EXPECT_EQ(job.exit_code, 0) << job.out << job.err;
  EXPECT_NE(job.out.find("Selected workflow: nightly\n"), std::string::npos) << job.out;
  EXPECT_EQ(received("POST", kJobPath).size(), 1u);

  auto secrets = exec({"secrets", "get"}, {.stdin_tty = true});
  EXPECT_EQ(secrets.exit_code, 0) << secrets.out;
  EXPECT_NE(secrets.out.find("Selected workflow: nightly\n"), std::string::npos);

  // The confirmation has no default to fall back on, so the end of input stops the run here as
  // well, with a shorter message than from a pipe.
  auto sync = exec({"sync", "-f", "-r", "upstream"}, {.stdin_tty = true});
  EXPECT_EQ(sync.exit_code, 1);
  EXPECT_TRUE(sync.out.ends_with("failed to read user input: EOF\n")) << sync.out;
  EXPECT_TRUE(received("POST", kSyncPath).empty());

  // The reverse of the case without a terminal: there the unanswered configuration question lets
  // the command finish with 0, here it fails.
  auto files = exec({"files", "add", "fw", "build/coreboot.rom"}, {.stdin_tty = true});
  EXPECT_EQ(files.exit_code, 1);
  EXPECT_TRUE(files.out.ends_with("failed to read input: EOF\n")) << files.out;
}

// An answer line without end is refused at 64 KiB instead of filling memory.
TEST_F(Pipeline, AnswerLinesAreCapped) {
  // /dev/zero yields bytes for ever and never a newline, so a reader without a limit would not
  // come back.
  auto zeros = exec({"job", "-w", "nightly"}, {.stdin_path = "/dev/zero"});
  // Checked apart from the status, so that a run which hung and was stopped is not taken for a
  // proper refusal.
  EXPECT_FALSE(zeros.timed_out);
  EXPECT_EQ(zeros.exit_code, 1);
  EXPECT_TRUE(zeros.out.ends_with("failed to read input: answer line is longer than 65536 bytes\n"))
      << zeros.out.substr(0, 2000);

  // The first line says yes to choosing tests; the second, about ten million bytes of "1,", is the
  // answer that must be refused. Unlike /dev/zero it does end, and each piece of it would be a
  // legal choice.
  std::string ones = "y\n";
  while (ones.size() < 10'000'000) ones += "1,";
  ones += "1\n";
  auto listed = exec({"job", "-w", "nightly"}, {.stdin_data = ones});
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_TRUE(
      listed.out.ends_with("failed to read input: answer line is longer than 65536 bytes\n"))
      << listed.out.substr(0, 2000);
  // Neither refused answer may have started a job on the part that was read.
  EXPECT_TRUE(received("POST", kJobPath).empty());

  // Without -w the first question is the workflow's, which has to keep the same limit.
  auto workflow = exec({"job"}, {.stdin_path = "/dev/zero"});
  EXPECT_EQ(workflow.exit_code, 1);
  EXPECT_TRUE(workflow.out.ends_with("answer line is longer than 65536 bytes\n"));

  // A list of repeats within the cap is still read as the user typed it.
  std::string repeats = "y\n1";
  // One "1" and 999 times ",1" make a line of 1 + 2 * 999 = 1999 bytes, well below the limit of
  // 65536.
  for (int i = 0; i < 999; ++i) repeats += ",1";
  auto many = exec({"job", "-w", "nightly"}, {.stdin_data = repeats + "\n"});
  EXPECT_EQ(many.exit_code, 0) << many.out.substr(0, 500);
  auto posts = received("POST", kJobPath);
  // The refused runs above posted nothing, so the only job is this one.
  ASSERT_EQ(posts.size(), 1u);
  auto body = json::ParseJson(posts[0].body, json::KeyOrder::kSorted);
  ASSERT_TRUE(body.has_value()) << posts[0].body;
  const json::JsonValue* test_ids = body->Find("test_ids");
  ASSERT_TRUE(test_ids != nullptr && test_ids->is_string()) << posts[0].body;
  const std::string& ids = test_ids->string();
  // Repeats are not merged: 1000 choices of the one test give 1000 ids, joined by 999 commas.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ','), 999);
}

TEST_F(Pipeline, JsonOutputIsOneDocument) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // standard error, when the command fails
  } cases[] = {
      {"files get", {"files", "get", "--json"}, 0, ""},
      {"files get NAME", {"files", "get", "fw", "--json"}, 0, ""},
      {"files get, verbose", {"-v", "files", "get", "--json"}, 0, ""},
      {"files get of a missing name",
       {"files", "get", "nope", "--json"},
       1,
       "no files with name nope\n"},
      {"secrets get", {"secrets", "get", "-w", "nightly", "--json"}, 0, ""},
      {"secrets get without -w",
       {"secrets", "get", "--json"},
       1,
       "failed to get workflow: no answer to \"Select a workflow\": --json asks no questions; "
       "name the workflow with -w\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls RunOrvctl directly because exec() would cut a banner that must not be there in the
    // first place. Standard output is a terminal, where colour would be tempting, and an answer
    // waits on standard input that the question without -w must not take.
    auto r = RunOrvctl(c.args, {.cwd = repo_.root(),
                                .env = {{"HOME", repo_.home().string()}},
                                .stdin_data = "1\n",
                                .stdout_tty = true});
    EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
    if (c.status != 0) {
      // On failure a program reading standard output gets nothing rather than half a document; the
      // reason goes to standard error.
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      continue;
    }
    // The whole output has to parse, so any stray line before or after the document fails here.
    auto parsed = json::ParseJson(r.out, json::KeyOrder::kSorted);
    ASSERT_TRUE(parsed.has_value()) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "no colour, no banner";
    json::JsonValue doc = *parsed;
    // A listing is an array and a single item may be a bare object. Unwrapping the one element
    // lets the same checks serve both.
    if (doc.is_array()) {
      ASSERT_EQ(doc.array().size(), 1u);
      // Copied out first, because the element lives inside doc and would be destroyed while doc is
      // being assigned.
      json::JsonValue first = doc.array()[0];
      doc = std::move(first);
    }
    // A member as the JSON text it holds, or "" where it is missing or not a string.
    auto text = [&](std::string_view key) {
      const json::JsonValue* v = doc.Find(key);
      return v != nullptr && v->is_string() ? v->string() : std::string();
    };
    // Compares parsed values instead of text, so spacing does not matter. A missing member, or an
    // expected text that does not parse, counts as different.
    auto same = [&](std::string_view key, std::string_view want) {
      const json::JsonValue* v = doc.Find(key);
      auto expected = json::ParseJson(want, json::KeyOrder::kSorted);
      return v != nullptr && expected.has_value() && *v == *expected;
    };
    // The start of the case's name selects the expected document, so a new case has to be named
    // after its command.
    if (std::string(c.name).starts_with("files")) {
      EXPECT_EQ(text("id"), kFileSet);
      EXPECT_EQ(text("name"), "fw");
      EXPECT_TRUE(same("file_tree", R"({"image.bin":1024,"lib":{"a":1}})")) << r.out;
    } else {
      EXPECT_EQ(text("id"), kNightly);
      EXPECT_EQ(text("name"), "nightly");
      EXPECT_TRUE(same("secrets", R"(["A","B"])")) << r.out;
    }
  }
  EXPECT_NE(RunOrvctl({"-v", "files", "get", "--json"},
                      {.cwd = repo_.root(), .env = {{"HOME", repo_.home().string()}}})
                .err.find("GET /v0/acme/files HTTP/1.1"),
            std::string::npos)
      << "dumps go to standard error";
  // Without a login the rules stay the same: status 4, nothing on standard output and the reason
  // on standard error.
  fs::remove(authFile());
  auto logged_out = RunOrvctl({"files", "get", "--json"},
                              {.cwd = repo_.root(), .env = {{"HOME", repo_.home().string()}}});
  EXPECT_EQ(logged_out.exit_code, 4);
  EXPECT_EQ(logged_out.out, "");
  EXPECT_EQ(logged_out.err, "failed to load tokens: not logged in\n");
}

// The commands of the README's "In CI" section, one after another as the CI job runs them, with
// the token only in the environment.
std::vector<std::string> ciCommands(const std::string& marker) {
  // Read from the source tree, so the test follows the README as it is now. If the file cannot be
  // opened the list stays empty, and the caller's check of the count fails.
  std::ifstream readme(std::string(ORVCTL_SOURCE_DIR) + "/README.md");
  std::string line;
  // Lines are skipped until the marker, then until the next fence; the commands are taken from
  // that first block alone.
  bool in_block = false, seen_marker = false;
  std::vector<std::string> commands;
  while (std::getline(readme, line)) {
    // The marker has to be the whole line; trailing blanks would keep it from being found.
    if (line == marker) {
      seen_marker = true;
      continue;
    }
    if (!seen_marker) continue;
    if (line.starts_with("```")) {
      // The second fence closes the block, so later examples in the README are not picked up.
      if (in_block) break;
      in_block = true;
      continue;
    }
    std::string_view text = line;
    // For a blank line find_first_not_of gives npos, and min() turns that into the line's length,
    // since removing more than the view holds is undefined.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
    // YAML list items lose their dash: "    - orvctl sync" becomes "- orvctl sync" above and
    // "orvctl sync" here. Lines that do not then start with the program's name are left out.
    if (text.starts_with("- orvctl ")) text.remove_prefix(2);
    if (text.starts_with("orvctl ")) commands.emplace_back(text);
  }
  return commands;
}

// Runs the commands of both examples in order against one service and one working copy, so that
// each step finds what the step before it left, as in a real CI job.
TEST_F(Pipeline, TheReadmeCiExamplesRun) {
  // The fixture's origin is a local bare repository. The GitHub URL is the one the service's
  // project has.
  repo_.Git({"remote", "set-url", "origin", "https://github.com/acme/fw.git"});
  // Leaves the token in the environment as the only way to be authorized.
  fs::remove(authFile());
  // The lab: once a job is posted, the listing shows it as nightly's latest request, passed.
  auto posted = std::make_shared<std::atomic<int>>(0);
  // Both handlers hold the counter by shared pointer, because the service belongs to the fixture
  // and outlives this function's local variables.
  fake_.On("POST", kJobPath, [posted](const RecordedRequest&) {
    ++*posted;
    return JsonReply(200, R"({"code":201})");
  });
  fake_.On("GET", "/v0/acme/workflows", [posted](const RecordedRequest&) {
    std::string latest;
    // The counter is read once, so the test for a posted job and the id built from it agree. The
    // first job's id ends in 5R01 and the second's in 5R02, which keeps the two examples' jobs
    // apart.
    if (int n = *posted; n > 0) {
      latest = R"(,"latest_job_request":{"id":"01ARZ3NDEKTSV4RRFFQ69G5R0)" + std::to_string(n) +
               R"(","workflow_id":")" + kNightly +
               R"(","status":"passed","jobs":[{"status":"passed","label":"dut-1",)"
               R"("test":{"name":"boot"},"start_time":"2024-05-01T10:00:00Z",)"
               R"("end_time":"2024-05-01T10:00:12Z"}]})";
    }
    return JsonReply(200, std::string(R"({"code":200,"data":[{"project":{"vcs_reference":)"
                                      R"({"provider":"github","url":"github.com/acme/fw"}},)"
                                      R"("workflows":[{"id":")") +
                              kNightly + R"(","name":"nightly")" + latest + "}]}]}");
  });
  for (const char* marker : {"<!-- ci:github -->", "<!-- ci:gitlab -->"}) {
    SCOPED_TRACE(marker);
    auto commands = ciCommands(marker);
    // Stops if the README's block has changed or was not found. With an empty list the loop below
    // would do nothing and seem to pass.
    ASSERT_EQ(commands.size(), 3u);
    // A copy, since the command is edited before it runs.
    for (std::string command : commands) {
      SCOPED_TRACE(command);
      // The lab answers at once: no need to wait the default interval before reading it.
      if (auto wait = command.find(" --wait "); wait != std::string::npos) {
        // The match begins at the blank before --wait, and 7 characters on is the blank after it.
        // In "orvctl job --wait --junit x" the match is at 10, so the text goes in at 17 and gives
        // "orvctl job --wait --interval 0.01s --junit x".
        command.insert(wait + 7, " --interval 0.01s");
      }
      // Goes through the shell, so quoting and variables work as they do in CI, and the program is
      // found by its bare name because its directory is first on PATH.
      auto r = RunProgram(
          "/bin/sh", {"-c", command},
          {.cwd = repo_.root(),
           .env = {{"HOME", repo_.home().string()},
                   {"PATH", fs::path(OrvctlBinary()).parent_path().string() + ":/usr/bin:/bin"},
                   {"ORVCTL_TOKEN", "ci-token"},
                   {"ORVCTL_API", fake_.url()}}});
      EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
    // The job waited for the lab and left its JUnit report, which the next job's sync would
    // find in the working copy.
    const fs::path junit = repo_.root() / "orvane-junit.xml";
    EXPECT_NE(ReadFile(junit).find(R"(<testcase name="boot")"), std::string::npos);
    fs::remove(junit);
  }
  // One synchronization from each of the two examples.
  EXPECT_EQ(received("POST", kSyncPath).size(), 2u);
  auto jobs = received("POST", kJobPath);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].Header("Authorization"), "ci-token");
  // The uploaded content is that of the image the fixture wrote, so the path in the README's
  // command was really read.
  EXPECT_EQ(received("POST", kBinariesPath)[0].parts.at(0).content, "ROM");
  // A token from the environment is used for the run but not saved.
  EXPECT_FALSE(fs::exists(authFile()));
}

}  // namespace
}  // namespace orvctl::testing
