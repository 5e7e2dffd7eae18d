/*
 * Drives RequestFollower through scripted listings on a fake clock that its sleeps push forward,
 * so waits of minutes or hours take no real time and come out exact. The small builders make poll
 * results, and Harness hands them out in order, records the sleeps and can raise a signal after a
 * chosen one. The tests then compare the outcome, the text on the error stream and often the
 * answers left over. The follower sleeps before its first poll, so a script of six polls that runs
 * to its end has six sleeps.
 */
#include "orvctl/jobs/request_follower.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "tests/support/fake_env.h"

namespace orvctl::jobs {
namespace {

using std::chrono::seconds;
using Kept = api::Kept<api::JobRequest>;

// Appends one character to a 25-character prefix to make a 26-character ULID, so the ids differ in
// their last character alone. The parse result is dereferenced unchecked, so `last` must be a
// character that ULIDs allow; 'U', for one, is not.
base::Ulid id(char last) {
  return *base::ParseUlid(std::string("01ARZ3NDEKTSV4RRFFQ69G5FA") + last);
}

const base::Ulid kWorkflow = id('W');
const std::string kB = id('B').String();
// Taken through String() so that the expected texts spell the ids as the follower prints them.
const std::string k1 = id('1').String();
const std::string k2 = id('2').String();

struct JobState {
  char id;
  std::string test, status;
  // Gives the job an end time. It is set in the case whose status words, "done" and "green", tell
  // of neither a pass nor a failure.
  bool ended = false;
};

// Request `which` of the workflow with its status and its jobs' (test and status, device "dut").
PollResult shows(char which, std::string status, const std::vector<JobState>& jobs = {}) {
  Kept request;
  request.id = id(which);
  request.workflow_id = kWorkflow;
  request.status = std::move(status);
  // Makes the list present even when `jobs` is empty, which differs from a record without a list.
  // The binaries are left unset, so such a request fits a post by its workflow alone.
  request.jobs.emplace();
  for (const auto& state : jobs) {
    api::Job job;
    job.id = id(state.id);
    job.test = api::Test{.name = state.test};
    job.label = "dut";
    job.status = state.status;
    if (state.ended) job.end_time.unix_seconds = 1714557600;
    request.jobs->push_back(job);
  }
  return PollAnswer(std::move(request));
}

PollResult failsWith(int status, std::string retry_after = "") {
  return std::unexpected(PollFailure{.error = Error(fmt::format("HTTP {}", status)),
                                     .answered = true,
                                     .status = status,
                                     .retry_after = std::move(retry_after)});
}

// How the outcome ends the command: nullopt for a pass, else its error's kind (which gives the
// exit status); the error's text is the outcome's message.
std::optional<ErrorKind> kindOf(const WaitOutcome& outcome) {
  auto status = outcome.ToStatus();
  if (status) return std::nullopt;
  EXPECT_EQ(status.error().message(), outcome.message);
  return status.error().kind();
}

// `answered` keeps its default of false, which IsTransient takes as worth another poll whatever
// the status.
PollResult unreachable() {
  return std::unexpected(PollFailure{.error = Error("Couldn't connect to server")});
}

// A follower over scripted polls, a clock that the sleeps move and a random source in the middle
// of its range (no jitter).
struct Harness {
  // The lambdas capture `this` and the follower keeps a pointer to `stop`, so a Harness must stay
  // where it was built; a copy or move would leave them pointing at the old one. `options` is a
  // copy whose workflow name becomes "ci" whatever the caller gave.
  explicit Harness(std::deque<PollResult> answers, FollowOptions options = {})
      : polls(std::move(answers)) {
    // Half of the 64-bit range gives a factor of 1.0, midway between 0.8 and 1.2. The jitter tests
    // overwrite it before they call Follow.
    scripted.random_values = {std::uint64_t{1} << 63};
    options.workflow_name = "ci";
    follower.emplace(
        scripted.env,
        [this](const base::Deadline&) {
          // front() on an empty deque is undefined, so this comes first. The failure returned is a
          // transient one: the follower goes on, and the moving clock brings it to its timeout
          // rather than a hang.
          if (polls.empty()) {
            ADD_FAILURE() << "a poll more than scripted";
            return unreachable();
          }
          PollResult next = std::move(polls.front());
          polls.pop_front();
          return next;
        },
        [this](std::chrono::nanoseconds wait) {
          // Recorded in whole seconds with the fraction dropped, while the clock moves by the wait
          // itself.
          sleeps.push_back(std::chrono::duration_cast<seconds>(wait));
          scripted.now += std::chrono::duration_cast<std::chrono::system_clock::duration>(wait);
          // Plays the signal handler: the number is stored as the chosen sleep ends, before the
          // follower looks at `stop` again. The count starts at 1, and a signal of 0 turns this
          // off.
          if (signal_after_sleep != 0 && sleeps.size() == signal_after_sleep_count) {
            stop = signal_after_sleep;
          }
        },
        options, &stop);
  }

  Result<WaitOutcome> afterPost() {
    // 'B' is the baseline, so listings of it are passed over, even finished ones. The posted
    // binaries are empty, so a listed request with a non-empty map does not fit.
    return follower->Follow(RequestMatcher(id('B'), PostedRequest{.workflow_id = kWorkflow}));
  }

  testing::ScriptedEnv scripted;
  std::deque<PollResult> polls;
  std::vector<seconds> sleeps;
  volatile std::sig_atomic_t stop = 0;
  int signal_after_sleep = 0;
  std::size_t signal_after_sleep_count = 0;
  // Optional so that it can be built once the script is set up, and replaced by a test. Declared
  // last, it is destroyed before the env and `stop` it refers to.
  std::optional<RequestFollower> follower;
};

// In the first case the second "boot: passed" prints nothing, since a job gets a line only when
// its status changes. The failed job shows that the wait can finish while the request itself still
// says "running", and that "FAILED" counts in capitals. In the last case request 1 is already
// followed when request 2 fits too, which ends the wait at once.
TEST(RequestFollower, FollowsALifecycleToItsResult) {
  struct Case {
    std::string name;
    std::deque<PollResult> polls;
    WaitEnd end;
    std::optional<ErrorKind> kind;
    std::string message;
    std::string err;
  } cases[] = {
      {"queued, running, passed",
       {shows('B', "running"), shows('1', "queued"),
        shows('1', "running", {{'a', "boot", "running"}}),
        shows('1', "running", {{'a', "boot", "passed"}, {'b', "smoke", "queued"}}),
        shows('1', "passed", {{'a', "boot", "passed"}, {'b', "smoke", "passed"}})},
       WaitEnd::kFinished,
       std::nullopt,
       "",
       "Job request " + k1 +
           ": queued\n"
           "Job request " +
           k1 +
           ": running\n  boot on dut: running\n"
           "  boot on dut: passed\n  smoke on dut: queued\n"
           "Job request " +
           k1 + ": passed\n  smoke on dut: passed\n"},
      {"a failed job",
       {shows('1', "running", {{'a', "boot", "FAILED"}, {'b', "smoke", "passed"}})},
       WaitEnd::kFinished,
       ErrorKind::kFailed,
       "job request " + k1 + " failed",
       "Job request " + k1 + ": running\n  boot on dut: FAILED\n  smoke on dut: passed\n"},
      {"an unknown final word",
       {shows('1', "done", {{'a', "boot", "green", true}})},
       WaitEnd::kFinished,
       ErrorKind::kUnknownResult,
       "job request " + k1 +
           " has finished with status \"done\", which does not tell whether it "
           "passed",
       ""},
      {"two requests fit",
       {shows('1', "running"), shows('2', "queued")},
       WaitEnd::kAmbiguous,
       ErrorKind::kUnknownResult,
       "cannot tell which job request is the one posted: " + k1 + " and " + k2 + " both fit it",
       ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(std::move(c.polls));
    auto outcome = h.afterPost();
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->end, c.end);
    EXPECT_EQ(kindOf(*outcome), c.kind);
    EXPECT_EQ(outcome->message, c.message);
    // An empty `err` means that the stream is not compared, not that nothing was written.
    if (!c.err.empty()) {
      EXPECT_EQ(h.scripted.err.str(), c.err);
    }
    EXPECT_TRUE(h.polls.empty());
    // No poll fails in these cases and the draw is the middle one, so the wait stays at the
    // default interval.
    for (auto wait : h.sleeps) EXPECT_EQ(wait, seconds(10));
  }
}

// The waits start at 10 s, then double to 20 and 40. The third failure would make it 80, but its
// Retry-After of 90 is longer and wins. The listing that follows resets the wait to 10, and the
// 503 doubles it to 20 again.
TEST(RequestFollower, BacksOffOnFailedPollsAndHonoursRetryAfter) {
  Harness h({unreachable(), failsWith(502), failsWith(429, "90"), shows('1', "running"),
             failsWith(503, "Thu, 01 Jan 1970 00:00:00 GMT"), shows('1', "passed")},
            {.interval = seconds(10)});
  auto outcome = h.afterPost();
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(kindOf(*outcome), std::nullopt);
  // Doubling after each failure in a row, at least what Retry-After asks (a date in the past asks
  // nothing), and back to the interval once a poll succeeds.
  EXPECT_EQ(h.sleeps, (std::vector<seconds>{seconds(10), seconds(20), seconds(40), seconds(90),
                                            seconds(10), seconds(20)}));
  // One line per run of failures.
  EXPECT_EQ(h.scripted.err.str(),
            "Reading the listing failed, trying again until it answers: Couldn't connect to "
            "server\n"
            "Job request " +
                k1 +
                ": running\n"
                "Reading the listing failed, trying again until it answers: HTTP 503\n"
                "Job request " +
                k1 + ": passed\n");
}

// The first wait is 50 x 0.8 = 40 s. The failure then doubles the plain 50, not the jittered 40,
// and 100 x 1.2 = 120. Later doublings, from 200 up, are held at 120.
TEST(RequestFollower, BackoffStopsAtTwoMinutesAndJitterSpreadsPolls) {
  Harness h({failsWith(500), failsWith(500), failsWith(500), shows('1', "passed")},
            {.interval = seconds(50)});
  // Draws at both ends of the range: 0.8 and 1.2 times the wait.
  h.scripted.random_values = {0, ~std::uint64_t{0}};
  ASSERT_TRUE(h.afterPost().has_value());
  EXPECT_EQ(h.sleeps,
            (std::vector<seconds>{seconds(40), seconds(120), seconds(120), seconds(120)}));

  // An interval beyond the cap is never shortened by a failure.
  Harness slow({failsWith(502), shows('1', "passed")}, {.interval = std::chrono::minutes(5)});
  slow.scripted.random_values = {~std::uint64_t{0}};
  ASSERT_TRUE(slow.afterPost().has_value());
  // 300 x 1.2 = 360 s, then the failure's 600 is held at 300, the interval being the ceiling when
  // it is longer than two minutes.
  EXPECT_EQ(slow.sleeps, (std::vector<seconds>{seconds(360), seconds(300)}));
}

TEST(RequestFollower, TimesOutNamingWhatItWaitedFor) {
  struct Case {
    std::string name;
    std::deque<PollResult> polls;
    std::string message;
  } cases[] = {
      {"still running",
       {shows('1', "queued"), shows('1', "running"), shows('1', "running")},
       "timed out after 35s: job request " + k1 + " is still \"running\"; it goes on in the lab"},
      {"never showed",
       {shows('B', "running"), shows('B', "passed"), failsWith(502)},
       "timed out after 35s: no new job request of workflow \"ci\" showed in its listing"},
      {"another in its place",
       {shows('1', "queued"), shows('2', "running", {}), shows('2', "running")},
       "timed out after 35s: job request " + k1 +
           " did not show again in the listing, which shows job request " + k2 +
           " in its place; it goes on in the lab"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Request 2 carries other binaries, so it does not fit the post.
    for (auto& poll : c.polls) {
      // A poll may be a failure or a listing without a request, so both layers are checked before
      // the id is read.
      if (poll && *poll && (*poll)->id == id('2')) {
        (*poll)->binaries = std::map<std::string, std::string>{{"B", "x"}};
      }
    }
    Harness h(std::move(c.polls), {.interval = seconds(10), .timeout = seconds(35)});
    const auto start = h.scripted.now;
    auto outcome = h.afterPost();
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
    EXPECT_EQ(outcome->end, WaitEnd::kTimedOut);
    EXPECT_EQ(kindOf(*outcome), ErrorKind::kTimedOut);
    EXPECT_EQ(outcome->message, c.message);
    EXPECT_TRUE(h.polls.empty());
    // The last sleep is cut to the time left, with no poll after it: 10 + 10 + 10 + 5. In the case
    // that ends with a 502 the doubled wait of 20 is cut to 5 in the same way.
    EXPECT_EQ(h.scripted.now - start, seconds(35));
  }
}

// Request 2 shows in three polls but is told of once: the second sighting in a row is silent, and
// so is the one after request 1 has shown again.
TEST(RequestFollower, SaysOnceThatAnotherRequestStandsInItsPlace) {
  Harness h({shows('1', "queued"), shows('2', "running"), shows('2', "running"),
             shows('1', "running"), shows('2', "running"), shows('1', "failed")});
  for (auto& poll : h.polls) {
    if (poll && *poll && (*poll)->id == id('2')) {
      (*poll)->binaries = std::map<std::string, std::string>{{"B", "x"}};
    }
  }
  auto outcome = h.afterPost();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(kindOf(*outcome), ErrorKind::kFailed);
  EXPECT_EQ(h.scripted.err.str(), "Job request " + k1 +
                                      ": queued\n"
                                      "The listing shows job request " +
                                      k2 + " (running) in place of job request " + k1 +
                                      "; waiting for it to show again\n"
                                      "Job request " +
                                      k1 +
                                      ": running\n"
                                      "Job request " +
                                      k1 + ": failed\n");
}

// SIGINT comes after the first sleep, before any poll, so the message cannot name the request.
// SIGTERM comes after the second, when one poll has shown request 1, and the message names it.
TEST(RequestFollower, ASignalEndsTheWaitSayingTheRequestGoesOn) {
  struct Case {
    int signal;
    std::size_t after_sleeps;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {SIGINT, 1, ErrorKind::kInterrupted, "interrupted: the job request goes on in the lab"},
      {SIGTERM, 2, ErrorKind::kTerminated,
       "interrupted: job request " + k1 + " goes on in the lab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    Harness h({shows('1', "running"), shows('1', "running")});
    h.signal_after_sleep = c.signal;
    h.signal_after_sleep_count = c.after_sleeps;
    auto outcome = h.afterPost();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->end, WaitEnd::kInterrupted);
    EXPECT_EQ(kindOf(*outcome), c.kind);
    EXPECT_EQ(outcome->message, c.message);
  }
}

// A signal that arrives while a poll waits for its answer cancels the poll's request, and the
// wait ends without a word about a failed poll.
TEST(RequestFollower, ASignalDuringAPollCancelsIt) {
  Harness h({});
  // Replaces the scripted follower with one whose poll raises the signal itself. The sleep does
  // nothing, so the clock stands still and the signal has to end the wait, as the timeout never
  // would.
  h.follower.emplace(
      h.scripted.env,
      [&h](const base::Deadline& deadline) {
        EXPECT_FALSE(deadline.Cancelled());
        h.stop = SIGTERM;
        // The deadline must read `stop` afresh when asked; a value taken as the poll began would
        // miss the signal.
        EXPECT_TRUE(deadline.Cancelled());
        return unreachable();
      },
      [](std::chrono::nanoseconds) {}, FollowOptions{}, &h.stop);
  auto outcome = h.afterPost();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(kindOf(*outcome), ErrorKind::kTerminated);
  EXPECT_EQ(h.scripted.err.str(), "");
}

// The error comes back as the failure of Follow itself, not as a WaitOutcome, though a request was
// already being followed.
TEST(RequestFollower, AFailureThatIsNotTransientEndsTheWait) {
  Harness h({shows('1', "running"), failsWith(404)});
  auto outcome = h.afterPost();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message(), "HTTP 404");
}

// "\r\x1b[K" goes back to the first column and erases the line. The third poll changes nothing and
// draws nothing. The failure ends with a newline so that it stays on screen, and the closing erase
// leaves an empty line for what the command prints next.
TEST(RequestFollower, RedrawsOneLineOnATerminal) {
  Harness h({shows('1', "queued"),
             shows('1', "running", {{'a', "boot", "passed"}, {'b', "smoke", "running"}}),
             shows('1', "running", {{'a', "boot", "passed"}, {'b', "smoke", "running"}}),
             failsWith(502),
             shows('1', "passed", {{'a', "boot", "passed"}, {'b', "smoke", "passed"}})});
  h.scripted.env.stderr_is_terminal = true;
  ASSERT_TRUE(h.afterPost().has_value());
  EXPECT_EQ(h.scripted.err.str(),
            "\r\x1b[KJob request " + k1 +
                ": queued"
                "\r\x1b[KJob request " +
                k1 +
                ": running, 1 of 2 jobs ended"
                "\r\x1b[KReading the listing failed, trying again until it answers: HTTP 502\n"
                "\r\x1b[KJob request " +
                k1 +
                ": passed, 2 of 2 jobs ended"
                "\r\x1b[K");
}

// The script is empty, so a single poll would fail the test.
TEST(RequestFollower, AKnownRequestThatHasFinishedNeedsNoPoll) {
  Harness h({});
  PollResult shown = shows('1', "passed");
  auto outcome = h.follower->Follow(RequestMatcher(id('1')), *shown);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(kindOf(*outcome), std::nullopt);
  EXPECT_TRUE(h.sleeps.empty());
}

// 599 and 600 mark the upper edge of the range. A failure that came with status 200 is an answer
// too, so it is not repeated.
TEST(IsTransient, NoAnswer429And5xx) {
  EXPECT_TRUE(IsTransient(unreachable().error()));
  for (int status : {429, 500, 502, 503, 599}) EXPECT_TRUE(IsTransient(failsWith(status).error()));
  for (int status : {200, 400, 401, 403, 404, 600}) {
    EXPECT_FALSE(IsTransient(failsWith(status).error()));
  }
}

}  // namespace
}  // namespace orvctl::jobs
