#pragma once

#include <chrono>
#include <csignal>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/jobs/job_status.h"
#include "orvctl/jobs/request_matcher.h"

namespace orvctl::jobs {

// The exit statuses of a wait, beside the program's 0, 1, 2, 4 and 80.
inline constexpr int kUnknownResultStatus = 3;  // the result could not be known
inline constexpr int kTimedOutStatus = 124;     // the wait's time ran out (as timeout(1) ends)

// A poll of the listing that brought no listing.
struct PollFailure {
  Error error;
  // Whether an answer came; `status` is then its HTTP status, or the envelope's code when that
  // tells of a failure the HTTP status does not.
  bool answered = false;
  int status = 0;
  // The answer's Retry-After header, "" when there is none.
  std::string retry_after;
};

// What one poll found: the request the listing shows for the workflow, with its text, or nullopt
// when it shows none.
using PollAnswer = std::optional<api::Kept<api::JobRequest>>;
using PollResult = std::expected<PollAnswer, PollFailure>;

// Whether a failed poll is worth another: no answer came (no connection, a deadline), or the
// answer said 429 or 5xx. Anything else ends the wait with the poll's error.
bool IsTransient(const PollFailure& failure);

// How a wait ended.
enum class WaitEnd {
  kFinished,     // the request has finished; `result` says how
  kTimedOut,     // the time ran out first
  kAmbiguous,    // two requests fit, and which is ours cannot be told
  kInterrupted,  // a signal (`signal`) ended the wait
};

struct WaitOutcome {
  WaitEnd end = WaitEnd::kFinished;
  // The request followed as the last listing that showed it had it; nullopt when it never
  // showed.
  std::optional<api::Kept<api::JobRequest>> request;
  LabResult result = LabResult::kUnknown;
  int signal = 0;
  // For every end but a pass: one line saying what happened, for the error the command ends
  // with; "" for a pass.
  std::string message;

  // 0 passed, 1 failed, 3 unknown or ambiguous, 124 timed out, 128 + the signal when
  // interrupted (130 for SIGINT, 143 for SIGTERM).
  int ExitStatus() const;
};

struct FollowOptions {
  std::chrono::nanoseconds interval = std::chrono::seconds(10);
  std::chrono::nanoseconds timeout = std::chrono::hours(2);
  // Named in the messages.
  std::string workflow_name;
};

// The longest wait between polls after failures, Retry-After aside.
inline constexpr std::chrono::minutes kMaxBackoff{2};

// Follows a job request through the workflow's listing until it has finished, the time runs out,
// it cannot be told apart from another, or a signal ends the wait. Between polls it waits the
// interval with +/-20 % jitter; after a transient failure it backs off (twice the wait for each
// failure in a row, at most kMaxBackoff or the interval when that is longer) and waits at least
// what Retry-After asks, saying so in
// one line on the error stream per run of failures. Only the poll, a read, is ever repeated.
//
// While waiting it tells of changes on the error stream: on a terminal one line redrawn in place,
// elsewhere a line for each change of the request's status and of each job's, never a carriage
// return. Text from the service goes through ShowControls.
class RequestFollower {
 public:
  using Poll = std::function<PollResult(const base::Deadline&)>;
  using Sleep = std::function<void(std::chrono::nanoseconds)>;

  // `env` gives the error stream, whether it is a terminal, the clock and the random source.
  // `stop`, when set, is where the caller's signal handler stores the signal's number; the loop
  // looks at it before and after each poll and each sleep (a sleep that a signal cuts short
  // returns early).
  RequestFollower(const base::Env& env, Poll poll, Sleep sleep, FollowOptions options,
                  const volatile std::sig_atomic_t* stop = nullptr);

  // Follows the request that `matcher` recognises. `shown` is the request the listing showed
  // last, when it is already known to be the one to follow (`results --wait`): a finished one
  // ends the wait without a poll. Fails with the error of a poll that is not transient.
  Result<WaitOutcome> Follow(RequestMatcher matcher, const PollAnswer& shown = std::nullopt);

 private:
  class Progress;

  std::chrono::nanoseconds jittered(std::chrono::nanoseconds wait) const;
  WaitOutcome finished(const api::Kept<api::JobRequest>& request) const;
  WaitOutcome timedOut(const RequestMatcher& matcher, const PollAnswer& last,
                       const std::optional<base::Ulid>& other) const;
  std::optional<WaitOutcome> interrupted(const RequestMatcher& matcher,
                                         const PollAnswer& last) const;

  const base::Env& env_;
  Poll poll_;
  Sleep sleep_;
  FollowOptions options_;
  std::chrono::nanoseconds interval_;  // options_'s, within bounds
  std::chrono::nanoseconds timeout_;
  const volatile std::sig_atomic_t* stop_;
};

}  // namespace orvctl::jobs
