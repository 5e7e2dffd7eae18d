// Waiting for the lab: `job --wait` and `results` follow job requests through the workflow
// listing of a fake service whose answers change from poll to poll, and end with the lab's
// result; their reports are read by the tools that CI systems use.

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvctl/base/base64.h"
#include "orvctl/json/json_value.h"
#include "tests/e2e/workflow_service.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The three ids below differ only in their last digit, so a report that names the wrong request
// fails the comparisons.
const std::string kListingPath = "/v0/acme/workflows";
const std::string kBaseline = "01ARZ3NDEKTSV4RRFFQ69G5R00";  // shown before the post
const std::string kOurs = "01ARZ3NDEKTSV4RRFFQ69G5R01";
const std::string kOther = "01ARZ3NDEKTSV4RRFFQ69G5R02";
const std::string kFirmware = "https://example.invalid/fw.rom";
// The `binaries` member of a request made with the firmware's location. The listing cases tell
// requests apart by it: one with "other.rom" is not taken for the posted request. Namespace-scope
// strings are initialised in the order they are defined, so `kFirmware` has to stay above this
// line.
const std::string kPosted = R"({"Binary":")" + kFirmware + R"("})";

// 60 lines of boot log, "line 1" to "line 60".
std::string bootLog() {
  std::string log;
  for (int i = 1; i <= 60; ++i) log += "line " + std::to_string(i) + "\n";
  return log;
}

// Only the eight signature bytes are real PNG; the rest is filler. That is enough because the
// saved file's extension is chosen by the leading bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// A job of test `test` on device "dut-1" that started at 10:00:00 and, when `ended`, ended 12 s
// later; `stages` is its "stages" JSON ("" for none).
std::string jobJson(char n, const std::string& test, const std::string& status,
                    const std::string& stages = "", bool ended = false) {
  // `n` becomes the last character of the job's id, so '1' gives an id ending in "J01". Jobs of
  // one request need different characters to have different ids.
  std::string job = R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5J0)" + std::string(1, n) + R"(","status":")" +
                    status + R"(","label":"dut-1","test":{"name":")" + test +
                    R"("},"start_time":"2024-05-01T10:00:00Z")";
  // The 12 seconds between the two times come back as "12s" in the summary and as 12.0 in the
  // JUnit report.
  if (ended) job += R"(,"end_time":"2024-05-01T10:00:12Z")";
  // Inserted as it is, so `stages` must already be a complete JSON array.
  if (!stages.empty()) job += R"(,"stages":)" + stages;
  return job + "}";
}

// The stages of a job that failed to boot: flashing passed, then the login did not come, with a
// screen picture.
std::string failedBootStages() {
  // Error, logs and picture are Base64 in the service's JSON, and the expected reports hold the
  // decoded text. The passing "flash" stage comes first so that the failure lies in the second
  // stage, which shows in the saved path "2-boot".
  return R"([{"name":"flash","status":"passed","steps":[{"name":"write","status":"passed"}]},)"
         R"({"name":"boot","status":"failed","steps":[{"name":"wait for login","status":"failed",)"
         R"("error":")" +
         base::EncodeBase64("no prompt after 60s") + R"(","logs":")" +
         base::EncodeBase64(bootLog()) + R"(","picture":{"data":")" + base::EncodeBase64(kPng) +
         R"("}}]}])";
}

// Job request `id` of the workflow with its status and jobs, carrying `binaries` ("" for none).
std::string request(const std::string& id, const std::string& status,
                    const std::vector<std::string>& jobs = {},
                    const std::string& binaries = kPosted) {
  // The id from `WorkflowId(0, 0)` is also in the paths that the fixture answers, which ties the
  // request to "nightly".
  std::string text = R"({"id":")" + id + R"(","workflow_id":")" + WorkflowId(0, 0) +
                     R"(","workflow_name":"nightly","status":")" + status + R"(")";
  // The default, `kPosted`, makes a request look like the one the command posted. A test that
  // needs a foreign request has to pass other binaries.
  if (!binaries.empty()) text += R"(,"binaries":)" + binaries;
  text += R"(,"jobs":[)";
  // The comma goes before each job but the first, so an empty list gives a valid `[]`.
  for (std::size_t i = 0; i < jobs.size(); ++i) text += (i > 0 ? "," : "") + jobs[i];
  return text + "]}";
}

// The listing with `latest` as the workflow "nightly"'s latest job request ("" for none).
Reply listing(const std::string& latest) {
  // "weekly" has no job request and is there so that the command has to pick the workflow by its
  // name.
  return JsonReply(
      200,
      WorkflowListing({{"git.example.com/fw.git",
                        {{.name = "nightly", .latest_job_request = latest}, {.name = "weekly"}}}}));
}

// These two call `request()`, whose default argument reads `kPosted`, so they have to be defined
// after it.
const std::string kPassed = request(kOurs, "passed", {jobJson('1', "boot", "passed", "", true)});
// One failed and one passed job: the request as a whole failed, yet the reports must still show
// the passed job as passed.
const std::string kFailed = request(kOurs, "failed",
                                    {jobJson('1', "boot", "failed", failedBootStages(), true),
                                     jobJson('2', "smoke", "passed", "", true)});

class Wait : public ::testing::Test {
 protected:
  void SetUp() override {
    // These three answers stay the same for the whole test. The listing has no answer here because
    // `job()` and `results()` set its sequence just before each run.
    service_.fake.On("GET", "/v0/acme/workflow/" + WorkflowId(0, 0) + "/tests",
                     JsonReply(200, R"({"code":200,"data":[]})"));
    service_.fake.On("POST", "/v0/binaries/" + WorkflowId(0, 0),
                     JsonReply(200, R"({"code":200,"data":{}})"));
    // The answer to the post carries no id. The command can learn which request is its own only by
    // watching the listing, which is why the cases below need a baseline and matching binaries.
    service_.fake.On("POST", "/v0/job", JsonReply(200, R"({"code":201})"));
  }

  // `job --wait` for "nightly" with the firmware's location, polling every 10 ms, the listing
  // answering `listings` in turn.
  RunResult job(const std::vector<Reply>& listings, const std::vector<std::string>& more = {}) {
    // The first listing answers the selection of the workflow, before the post; the polls get the
    // ones after it.
    service_.fake.OnSequence("GET", kListingPath, listings);
    std::vector<std::string> args{"job", "-w", "nightly", "--wait", "--interval", "0.01s"};
    // Extra flags go in before the firmware argument, which stays last on the command line.
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("Binary=" + kFirmware);
    return service_.Run(args);
  }

  RunResult results(const std::vector<Reply>& listings, const std::vector<std::string>& more) {
    service_.fake.OnSequence("GET", kListingPath, listings);
    std::vector<std::string> args{"results", "-w", "nightly", "--interval", "0.01s"};
    args.insert(args.end(), more.begin(), more.end());
    // HOME and the working directory are the service's home, as in the signal test below. Entries
    // that a test adds to `service_.env` are not passed on here.
    return RunOrvctl(
        args, {.cwd = service_.home.path(), .env = {{"HOME", service_.home.path().string()}}});
  }

  // Counts from the start of the test over all runs, so a test with several runs either subtracts
  // an earlier count or expects the running total.
  std::size_t polls() const { return service_.Received("GET", kListingPath).size(); }

  WorkflowService service_;
  TempDir out_;
};

// The question about partial tests ends without a line break, so "Selected all tests" follows it
// on the same line. The list of binaries comes before this text.
constexpr char kStarted[] =
    "\nSelected workflow: nightly\nDo you want to select partial tests to be run? (y/N): "
    "Selected all tests\nUploading binaries. This may take a while...\nSuccessfully started\n";

TEST_F(Wait, JobFollowsItsRequestToTheLabsResult) {
  // An older request with other binaries. The command must not report its "passed" as the result
  // of the job it has just posted.
  const Reply baseline = listing(request(kBaseline, "passed", {}, R"({"Binary":"old.rom"})"));
  // A body that is not JSON, as a proxy may send: the message has to come from the HTTP status.
  const Reply busy = JsonReply(502, "<html>bad gateway</html>");
  Reply slow_down = JsonReply(429, R"({"code":429,"error":"slow down"})");
  // Zero seconds lets the next poll follow without a real wait.
  slow_down.headers = {{"Retry-After", "0"}};
  struct Case {
    std::string name;
    std::vector<Reply> listings;  // the first answers the selection
    std::vector<std::string> flags;
    // 0 when the lab passed the request, 1 when it failed it, 3 when the result cannot be told and
    // 124 when the time ran out, the status that timeout(1) also uses.
    int status;
    // The last words on standard output. What comes between the start text and these is not
    // compared.
    std::string out_end;
    // Each entry must occur after the one before it, with other text allowed in between. The 502
    // message is listed twice in the last case because a good reading lies between the two
    // failures, so the second has to be announced again.
    std::vector<std::string> err;  // lines of standard error, in order
  } cases[] = {
      {"queued, running, passed; the baseline shown for a few polls",
       {baseline, baseline, baseline, listing(request(kOurs, "queued")),
        listing(request(kOurs, "running", {jobJson('1', "boot", "running")})), listing(kPassed)},
       {},
       0,
       "Job request " + kOurs + " of workflow nightly: passed\n  boot  dut-1  passed  12s\n",
       {"Waiting at most 2h0m0s for the job request's result in the lab\n",
        "Job request " + kOurs + ": queued\n",
        "Job request " + kOurs + ": running\n  boot on dut-1: running\n",
        "Job request " + kOurs + ": passed\n  boot on dut-1: passed\n"}},
      {"a failed step",
       {baseline, listing(kFailed)},
       {},
       1,
       "job request " + kOurs + " failed\n",
       {"Job request " + kOurs + ": failed\n  boot on dut-1: failed\n  smoke on dut-1: passed\n"}},
      {"an unknown final word",
       {baseline, listing(request(kOurs, "done", {jobJson('1', "boot", "green", "", true)}))},
       {},
       3,
       "job request " + kOurs +
           " has finished with status \"done\", which does not tell whether it passed\n",
       {}},
      {"running past --timeout",
       {baseline, listing(request(kOurs, "running", {jobJson('1', "boot", "running")}))},
       {"--timeout", "0.3s"},
       124,
       "timed out after 300ms: job request " + kOurs +
           " is still \"running\"; it goes on in the lab\n",
       {"Waiting at most 300ms for the job request's result in the lab\n"}},
      {"never showing before --timeout",
       {baseline},
       {"--timeout", "0.2s"},
       124,
       "timed out after 200ms: no new job request of workflow \"nightly\" showed in its listing\n",
       {}},
      {"another request in place of ours",
       {baseline, listing(request(kOurs, "queued")),
        listing(request(kOther, "running", {}, R"({"Binary":"other.rom"})")),
        listing(request(kOther, "running", {}, R"({"Binary":"other.rom"})")), listing(kPassed)},
       {},
       0,
       "  boot  dut-1  passed  12s\n",
       {"Job request " + kOurs + ": queued\n",
        "The listing shows job request " + kOther + " (running) in place of job request " + kOurs +
            "; waiting for it to show again\n",
        "Job request " + kOurs + ": passed\n"}},
      {"two requests that fit",
       {baseline, listing(request(kOurs, "running")), listing(request(kOther, "queued"))},
       {},
       3,
       "cannot tell which job request is the one posted: " + kOurs + " and " + kOther +
           " both fit it\n",
       {}},
      {"polls answered 502 and 429, then normally",
       {baseline, busy, slow_down, listing(request(kOurs, "running")), busy, listing(kPassed)},
       {},
       0,
       "  boot  dut-1  passed  12s\n",
       {"Reading the listing failed, trying again until it answers: get workflows: the service "
        "answered with HTTP status 502\n",
        "Job request " + kOurs + ": running\n",
        "Reading the listing failed, trying again until it answers: get workflows: the service "
        "answered with HTTP status 502\n",
        "Job request " + kOurs + ": passed\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one service, so both counts are taken before the run and compared as
    // differences.
    const std::size_t posts = service_.Received("POST", "/v0/job").size();
    const std::size_t polled = polls();
    auto r = job(c.listings, c.flags);
    EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with(std::string("Binaries to use:\n  Binary: ") + kFirmware + "\n" +
                                  kStarted))
        << r.out;
    EXPECT_TRUE(r.out.ends_with(c.out_end)) << r.out;
    std::size_t at = 0;
    for (const auto& line : c.err) {
      // The search starts behind the previous match, which enforces the order and keeps one line
      // from satisfying two equal entries.
      std::size_t found = r.err.find(line, at);
      // An assertion, as a missing line would leave `at` meaningless. It ends the whole test,
      // including the cases that have not run yet.
      ASSERT_NE(found, std::string::npos) << line << "\nin:\n" << r.err;
      at = found + line.size();
    }
    // The job is posted once, whatever the polls met; a changing listing is read to its end.
    EXPECT_EQ(service_.Received("POST", "/v0/job").size(), posts + 1);
    // A run that times out polls as often as the clock allows, so its count is not fixed.
    // Otherwise each listing is read once: the first case has six, one for the selection and five
    // for the polls.
    if (c.status != 124) {
      EXPECT_EQ(polls() - polled, c.listings.size());
    }
  }
  // Checked once after the loop, so it covers the requests of all cases.
  EXPECT_TRUE(service_.fake.unexpected().empty());
}

TEST_F(Wait, SummaryAndReportsOfAFailedRequest) {
  const fs::path junit = out_.path() / "junit.xml";
  const fs::path saved = out_.path() / "saved";
  // The file has content before the run, so the comparison at the end can show that the summary is
  // appended and does not replace it.
  const fs::path step_summary = out_.Write("step-summary.md", "# Build\n");
  // Has to be set before `job()`, which starts the command.
  service_.env["GITHUB_STEP_SUMMARY"] = step_summary.string();
  // The empty first listing means there is no baseline, so the first request to show can be taken
  // as the posted one.
  auto r =
      job({listing(""), listing(kFailed)}, {"--junit", junit.string(), "--save", saved.string()});
  EXPECT_EQ(r.exit_code, 1) << r.err;

  // The summary: a line per job, then where the failed one failed and the end of its logs.
  std::string tail;
  // The last 50 of 60 lines begin at 60 - 50 + 1 = 11.
  for (int i = 11; i <= 60; ++i) tail += "line " + std::to_string(i) + "\n";
  // The test names are padded to the longest, so "boot" gets one more space than "smoke". The
  // three saved files are the log, the error and the picture of the one failed step.
  EXPECT_TRUE(r.out.ends_with("Job request " + kOurs +
                              " of workflow nightly: failed\n"
                              "  boot   dut-1  failed  12s\n"
                              "  smoke  dut-1  passed  12s\n"
                              "\n"
                              "boot on dut-1: failed in stage boot, step wait for login\n"
                              "Error: no prompt after 60s\n"
                              "Last 50 lines of the logs:\n" +
                              tail + "Saved 3 files in " + saved.string() + "\njob request " +
                              kOurs + " failed\n"))
      << r.out;

  // The JUnit report, read by the consumers of validate's: a schema check and junitparser.
  auto xmllint =
      RunProgram("/usr/bin/xmllint",
                 {"--noout", "--schema",
                  std::string(ORVCTL_SOURCE_DIR) + "/tests/e2e/schemas/junit.xsd", junit.string()},
                 {.cwd = out_.path()});
  EXPECT_EQ(xmllint.exit_code, 0) << xmllint.err;
  auto parsed = RunProgram("/usr/bin/python3",
                           {"-c",
                            "import sys, junitparser\n"
                            "for suite in junitparser.JUnitXml.fromfile(sys.argv[1]):\n"
                            "    for case in suite:\n"
                            "        print(suite.name, case.classname, case.name, case.time,\n"
                            "              [(type(r).__name__, r.message, r.text[-8:])\n"
                            "               for r in case.result])\n",
                            junit.string()},
                           {.cwd = out_.path()});
  EXPECT_EQ(parsed.exit_code, 0) << parsed.err;
  EXPECT_EQ(parsed.out,
            "nightly nightly.dut-1 boot 12.0 [('Failure', 'stage boot, step wait for login: no "
            "prompt after 60s', 'line 60\\n')]\n"
            "nightly nightly.dut-1 smoke 12.0 []\n");

  // The files of the failed step, its picture by its magic number.
  EXPECT_EQ(ReadFile(saved / "1-boot/2-boot/1-wait_for_login.log"), bootLog());
  // Each level is named by its position and name: test 1 "boot", stage 2 "boot" and step 1 "wait
  // for login", with the spaces turned into underscores. The log above holds all 60 lines, not the
  // summary's 50.
  EXPECT_EQ(ReadFile(saved / "1-boot/2-boot/1-wait_for_login.error.txt"), "no prompt after 60s");
  EXPECT_EQ(ReadFile(saved / "1-boot/2-boot/1-wait_for_login.png"), kPng);
  // The passed test has its entry too, although the three files counted in the summary all belong
  // to "boot".
  EXPECT_TRUE(fs::exists(saved / "2-smoke"));

  // The table ends with an empty line, so that Markdown appended by a later step does not run into
  // it.
  EXPECT_EQ(ReadFile(step_summary), "# Build\n### Job request " + kOurs +
                                        " of workflow nightly: failed\n\n"
                                        "| Test | Device | Status | Duration |\n"
                                        "| --- | --- | --- | --- |\n"
                                        "| boot | dut-1 | failed | 12s |\n"
                                        "| smoke | dut-1 | passed | 12s |\n\n");
}

// A signal ends the wait, also while a poll waits for its answer, and the job request goes on.
TEST_F(Wait, ASignalEndsTheWait) {
  Reply stalled = listing(request(kOurs, "running"));
  // Far longer than the one second after which the signal is sent, so the signal arrives while
  // this answer is still pending.
  stalled.delay = std::chrono::minutes(5);
  struct Case {
    const char* signal;
    int status;
  } cases[] = {{"INT", 130}, {"TERM", 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    // Set anew for each signal, because the first run has used up the sequence: selection, one
    // poll that shows the request running, then the stalled poll.
    service_.fake.OnSequence("GET", kListingPath,
                             {listing(""), listing(request(kOurs, "running")), stalled});
    // timeout(1) sends the signal after one second. `--preserve-status` makes it pass on the
    // command's own status; without it the result would be 124 whatever the command did.
    auto r =
        RunProgram("/usr/bin/timeout",
                   {"--preserve-status", "-s", c.signal, "1", OrvctlBinary(), "job", "-w",
                    "nightly", "--wait", "--interval", "0.01s", "Binary=" + kFirmware},
                   {.cwd = service_.home.path(), .env = {{"HOME", service_.home.path().string()}}});
    EXPECT_FALSE(r.timed_out);
    // 128 plus the signal's number: 130 for INT (2) and 143 for TERM (15).
    EXPECT_EQ(r.exit_code, c.status) << r.out << r.err;
    // The summary still comes out after the signal, with the state from the last poll that was
    // answered. "No jobs." is there because that request lists none.
    const std::string end = fmt::format(
        "Job request {0} of workflow nightly: running\nNo jobs.\n"
        "interrupted: job request {0} goes on in the lab\n",
        kOurs);
    EXPECT_TRUE(r.out.ends_with(end)) << r.out;
  }
}

TEST_F(Wait, FlagsAreCheckedBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--timeout", "0"},
       "--timeout: \"0\" is no time to wait; give a duration above zero, "
       "such as 90s\n"},
      {{"--interval", "-1s"},
       "--interval: \"-1s\" is no time to wait; give a duration above "
       "zero, such as 90s\n"},
      {{"--interval", "soon"}, "--interval: invalid duration \"soon\""},
      {{"--junit", "r.xml"},
       "--junit and --save report the lab's result, which only --wait waits for\n"},
  };
  for (const auto& c : cases) {
    // Reads two arguments, so each case needs a flag and its value.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // There is no `--wait` here. The first three cases show that a bad duration is refused even
    // then, and the last one depends on its absence.
    std::vector<std::string> args{"job", "-w", "nightly"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = service_.Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.out, HasSubstr(c.error));
  }
  // "/session" is the only path the service may have seen, so no workflow was looked up, nothing
  // uploaded and no job posted. The loop variable hides the `request()` helper in this line.
  for (const auto& request : service_.fake.requests()) EXPECT_EQ(request.path, "/session");
}

TEST_F(Wait, ResultsShowsTheLatestRequest) {
  // A view: whatever the lab found, the command did what was asked, with one read.
  auto view = results({listing(kFailed)}, {});
  // Exit status 0 although the request failed; only `--wait` turns the lab's result into the
  // command's status.
  EXPECT_EQ(view.exit_code, 0) << view.err;
  EXPECT_THAT(view.out, HasSubstr("Job request " + kOurs +
                                  " of workflow nightly: failed\n"
                                  "  boot   dut-1  failed  12s\n"));
  EXPECT_THAT(view.out, HasSubstr("Last 50 lines of the logs:\n"));
  // The polls are counted over the whole test: 1 here, 4 after the next run with its three
  // listings and 5 after the last one.
  EXPECT_EQ(polls(), 1u);

  // --wait follows a running request to its end and ends as the lab did.
  auto waited = results(
      {listing(request(kOurs, "running")), listing(request(kOurs, "running")), listing(kFailed)},
      {"--wait"});
  EXPECT_EQ(waited.exit_code, 1) << waited.err;
  // The same closing line as `job --wait` prints for a failed request.
  EXPECT_TRUE(waited.out.ends_with("job request " + kOurs + " failed\n")) << waited.out;
  EXPECT_EQ(polls(), 4u);

  // A request that has finished needs no poll.
  auto finished = results({listing(kPassed)}, {"--wait"});
  EXPECT_EQ(finished.exit_code, 0) << finished.err;
  // The notice about the longest wait is not printed either, since the first reading already holds
  // the final result.
  EXPECT_THAT(finished.err, Not(HasSubstr("Waiting")));
  EXPECT_EQ(polls(), 5u);

  struct Case {
    std::vector<std::string> flags;
    int status;
    std::string out_end;
  } none[] = {
      {{}, 0, "Workflow nightly shows no job request.\n"},
      {{"--json"}, 0, "null\n"},
      {{"--wait"}, 3, "workflow \"nightly\" shows no job request to wait for\n"},
  };
  // A workflow without a request is a valid answer for a view, as text or as JSON null, but with
  // `--wait` there is nothing to follow, hence status 3.
  for (const auto& c : none) {
    SCOPED_TRACE(::testing::PrintToString(c.flags));
    auto r = results({listing("")}, c.flags);
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_TRUE(r.out.ends_with(c.out_end)) << r.out;
  }
}

// --json prints the request as the service sent it, every member in its order and none added,
// and nothing else on standard output.
TEST_F(Wait, ResultsJsonIsTheRecordAsSent) {
  // "status" stands before "id", and `future_member` is a name the other tests do not use, with
  // "b" before "a". Sorting the members or dropping unknown ones would change the output.
  const std::string sent = R"({"status":"running","id":")" + kOurs +
                           R"(","future_member":{"b":1,"a":[true,null]},"jobs":[]})";
  // The layout may differ from what was sent: two spaces of indentation for each level, while the
  // empty array stays on one line.
  const std::string expected = "{\n  \"status\": \"running\",\n  \"id\": \"" + kOurs +
                               "\",\n  \"future_member\": {\n    \"b\": 1,\n    \"a\": [\n"
                               "      true,\n      null\n    ]\n  },\n  \"jobs\": []\n}\n";
  auto view = results({listing(sent)}, {"--json"});
  EXPECT_EQ(view.exit_code, 0) << view.err;
  EXPECT_EQ(view.out, expected);
  // The readable summary moves to standard error, so that standard output can be parsed as it is.
  EXPECT_THAT(view.err, HasSubstr("of workflow nightly: running\n"));

  // The request never leaves "running", so the wait runs out. The record is still printed in full,
  // and the message about the timeout goes to standard error.
  auto waited = results({listing(sent), listing(sent)}, {"--json", "--wait", "--timeout", "0.1s"});
  EXPECT_EQ(waited.exit_code, 124);
  EXPECT_EQ(waited.out, expected);
  EXPECT_THAT(waited.err, HasSubstr("timed out after 100ms"));
}

}  // namespace
}  // namespace orvctl::testing
