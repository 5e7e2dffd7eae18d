/*
 * Waits for a posted job request to end by polling the service's listing until it finishes, time
 * runs out, a signal arrives or two requests fit equally well. Follow owns the loop: it waits,
 * polls, hands each answer to the RequestMatcher, and shows changes of the request through
 * Progress. The helpers finished, timedOut and interrupted build the WaitOutcome for their ending,
 * and ToStatus later turns that into success or an error of a fitting kind. Clock, sleep,
 * randomness and the poll itself are passed in from outside. A poll failure that is not transient
 * is the one ending returned as an error and not as an outcome.
 */
#include "orvctl/jobs/request_follower.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <utility>

#include <fmt/core.h>

#include "orvctl/base/duration.h"
#include "orvctl/base/http_client.h"
#include "orvctl/base/strings.h"
#include "orvctl/jobs/job_text.h"

namespace orvctl::jobs {

using api::JobRequest;
using api::Kept;

// No answer at all, 429 and the 5xx codes are worth another try; an answer such as 401 or 404 ends
// the wait at once.
bool IsTransient(const PollFailure& failure) {
  return !failure.answered || failure.status == 429 ||
         (failure.status >= 500 && failure.status < 600);
}

Status WaitOutcome::ToStatus() const {
  // This kind remains for a finished request whose result is unknown and for an ambiguous match,
  // so neither is taken for a pass or a failure.
  ErrorKind kind = ErrorKind::kUnknownResult;
  switch (end) {
    case WaitEnd::kFinished:
      if (result == LabResult::kPassed) return Ok();
      if (result == LabResult::kFailed) kind = ErrorKind::kFailed;
      break;
    case WaitEnd::kTimedOut:
      kind = ErrorKind::kTimedOut;
      break;
    case WaitEnd::kAmbiguous:
      break;
    case WaitEnd::kInterrupted:
      // Any stop signal other than SIGTERM counts as an interruption.
      kind = signal == SIGTERM ? ErrorKind::kTerminated : ErrorKind::kInterrupted;
      break;
  }
  return Fail(Error(message, kind));
}

// The changes of the request followed, on the error stream: on a terminal one line redrawn in
// place, elsewhere a line per change.
class RequestFollower::Progress {
 public:
  // Holds a reference to the environment's error stream, which must outlive this object.
  explicit Progress(const base::Env& env) : err_(*env.err), terminal_(env.stderr_is_terminal) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Runs on every return from Follow, so whatever the caller prints next does not land on the
  // redrawn line.
  ~Progress() { Clear(); }

  void Show(const JobRequest& request) {
    std::string id = request.id.String();
    if (terminal_) {
      std::size_t ended = 0, total = request.jobs ? request.jobs->size() : 0;
      if (request.jobs) ended = std::ranges::count_if(*request.jobs, JobFinished);
      std::string text = total == 0
                             ? fmt::format("Job request {}: {}", id, ShownStatus(request.status))
                             : fmt::format("Job request {}: {}, {} of {} jobs ended", id,
                                           ShownStatus(request.status), ended, total);
      // An unchanged line is not drawn again, which avoids flicker and needless output at each
      // poll.
      if (text != drawn_) {
        // The carriage return goes to the line's start and the escape sequence erases to its end,
        // so a shorter text leaves no remains of a longer one.
        err_ << "\r\x1b[K" << text << std::flush;
        drawn_ = std::move(text);
      }
      return;
    }
    // The stored id starts out empty, so the first call prints the request's line.
    if (id != request_id_ || request.status != request_status_) {
      err_ << fmt::format("Job request {}: {}\n", id, ShownStatus(request.status));
      request_id_ = id;
      request_status_ = request.status;
    }
    if (!request.jobs) return;
    for (const auto& job : *request.jobs) {
      // try_emplace leaves a known job's old status in place, so it can be compared: a new job or
      // a changed status is printed, the same one skipped.
      auto [seen, added] = job_status_.try_emplace(job.id.String(), job.status);
      if (!added && seen->second == job.status) continue;
      seen->second = job.status;
      err_ << fmt::format("  {} on {}: {}\n", JobName(job), ShownLabel(job),
                          ShownStatus(job.status));
    }
    err_ << std::flush;
  }

  // A line of its own, below the redrawn one.
  void Line(std::string_view text) {
    // Clearing also forgets the drawn text, so the next Show draws the line again even if nothing
    // has changed.
    Clear();
    err_ << text << "\n" << std::flush;
  }

  void Clear() {
    // Off a terminal nothing is ever drawn, so no escape sequences reach a log file.
    if (drawn_.empty()) return;
    err_ << "\r\x1b[K" << std::flush;
    drawn_.clear();
  }

 private:
  std::ostream& err_;
  bool terminal_;
  std::string drawn_;
  std::string request_id_;
  std::string request_status_;
  std::map<std::string, std::string> job_status_;
};

RequestFollower::RequestFollower(const base::Env& env, Poll poll, Sleep sleep,
                                 FollowOptions options, const volatile std::sig_atomic_t* stop)
    : env_(env),
      poll_(std::move(poll)),
      sleep_(std::move(sleep)),
      options_(std::move(options)),
      stop_(stop) {
  // Bounds that keep the clock's arithmetic whole; the flags refuse what lies beyond them.
  constexpr std::chrono::nanoseconds kLongest = std::chrono::years(100);
  // The lower bound matters as well: a zero interval would poll without a pause, and doubling it
  // after failures would leave it zero.
  interval_ = std::clamp<std::chrono::nanoseconds>(options_.interval, std::chrono::milliseconds(1),
                                                   kLongest);
  timeout_ =
      std::clamp<std::chrono::nanoseconds>(options_.timeout, std::chrono::nanoseconds(0), kLongest);
}

// The shift leaves 53 bits of a 64-bit value, as many as a double holds exactly, so `unit` stays
// below 1. An interval of 10 s becomes 8 s to 12 s.
std::chrono::nanoseconds RequestFollower::jittered(std::chrono::nanoseconds wait) const {
  // A factor from 0.8 to 1.2, so that many clients started together spread their polls.
  double unit = static_cast<double>(env_.random() >> 11) * 0x1.0p-53;
  return std::chrono::nanoseconds(
      static_cast<std::int64_t>(static_cast<double>(wait.count()) * (0.8 + 0.4 * unit)));
}

// The message stays empty for a passed request, for which ToStatus returns success without reading
// it.
WaitOutcome RequestFollower::finished(const Kept<JobRequest>& request) const {
  WaitOutcome outcome{.end = WaitEnd::kFinished, .request = request, .result = ResultOf(request)};
  std::string id = request.id.String();
  switch (outcome.result) {
    case LabResult::kPassed:
      break;
    case LabResult::kFailed:
      outcome.message = fmt::format("job request {} failed", id);
      break;
    case LabResult::kUnknown:
      outcome.message = fmt::format(
          "job request {} has finished with status {}, which does not tell whether it passed", id,
          base::Quote(request.status));
      break;
  }
  return outcome;
}

// Picks the message by what is known: no request was matched yet, another one shows in place of
// ours, or ours was seen and has not ended. `last` may be empty, and its status is then quoted as
// empty text.
WaitOutcome RequestFollower::timedOut(const RequestMatcher& matcher, const PollAnswer& last,
                                      const std::optional<base::Ulid>& other) const {
  WaitOutcome outcome{.end = WaitEnd::kTimedOut, .request = last};
  std::string waited = base::FormatDuration(options_.timeout);
  if (!matcher.followed()) {
    outcome.message =
        fmt::format("timed out after {}: no new job request of workflow {} showed in its listing",
                    waited, base::Quote(options_.workflow_name));
  } else if (other) {
    outcome.message = fmt::format(
        "timed out after {}: job request {} did not show again in the listing, which shows job "
        "request {} in its place; it goes on in the lab",
        waited, matcher.followed()->String(), other->String());
  } else {
    outcome.message =
        fmt::format("timed out after {}: job request {} is still {}; it goes on in the lab", waited,
                    matcher.followed()->String(), base::Quote(last ? last->status : ""));
  }
  return outcome;
}

std::optional<WaitOutcome> RequestFollower::interrupted(const RequestMatcher& matcher,
                                                        const PollAnswer& last) const {
  // A null pointer means that the wait cannot be interrupted; otherwise the value is the signal's
  // number, with zero for none. It is kept in the outcome for ToStatus to choose the error kind.
  if (stop_ == nullptr || *stop_ == 0) return std::nullopt;
  WaitOutcome outcome{.end = WaitEnd::kInterrupted, .request = last, .signal = *stop_};
  outcome.message = matcher.followed()
                        ? fmt::format("interrupted: job request {} goes on in the lab",
                                      matcher.followed()->String())
                        : std::string("interrupted: the job request goes on in the lab");
  return outcome;
}

// The matcher is taken by value, because each listing given to it moves its state on. `shown` is a
// listing the caller already has; if it shows our request finished, Follow returns without waiting
// or polling.
Result<WaitOutcome> RequestFollower::Follow(RequestMatcher matcher, const PollAnswer& shown) {
  Progress progress(env_);
  // Set once, so the timeout covers the waits and the polls together.
  const auto deadline = env_.now() + timeout_;
  PollAnswer last;
  if (shown && matcher.Next(&*shown).sighting == Sighting::kOurs) {
    last = shown;
    progress.Show(*shown);
    if (RequestFinished(*shown)) return finished(*shown);
  }
  std::optional<base::Ulid> other;  // shown in place of ours by the last listing
  bool told_other = false;
  int failures = 0;  // in a row
  // What the last answer's Retry-After asks for; zero for nothing.
  std::chrono::seconds retry_after{0};
  while (true) {
    // After failures the wait doubles, up to kMaxBackoff, but never polls more often than the
    // interval asks.
    const std::chrono::nanoseconds longest =
        std::max<std::chrono::nanoseconds>(kMaxBackoff, interval_);
    std::chrono::nanoseconds wait = interval_;
    // Stopping at the bound keeps a long row of failures from overflowing the count. With an
    // interval of 10 s, two failures in a row give 40 s, if the bound allows it.
    for (int i = 0; i < failures && wait < longest; ++i) wait *= 2;
    wait = jittered(wait);
    // Capped after the jitter, so that the bound holds for the final value. Without failures there
    // is no cap, as it could cut off the upper half of the jitter.
    if (failures > 0) wait = std::min(wait, longest);
    // Applied last, so that the service's own request outweighs both the jitter and the cap.
    wait = std::max<std::chrono::nanoseconds>(wait, retry_after);
    if (auto stop = interrupted(matcher, last)) return *stop;
    auto now = env_.now();
    // With 7 s left and a wait of 10 s, it sleeps the 7 s and reports the timeout without another
    // poll.
    if (now + wait >= deadline) {
      // No poll would come before the time runs out.
      if (deadline > now) sleep_(deadline - now);
      if (auto stop = interrupted(matcher, last)) return *stop;
      return timedOut(matcher, last, other);
    }
    sleep_(wait);
    if (auto stop = interrupted(matcher, last)) return *stop;

    // Sleeping may overrun the deadline, so the poll is given at least 1 ms and not a zero or
    // negative time.
    auto remaining = deadline - env_.now();
    auto answer = poll_(
        base::Deadline::In(std::max<std::chrono::nanoseconds>(
                               std::chrono::duration_cast<std::chrono::nanoseconds>(remaining),
                               std::chrono::milliseconds(1)))
            .CancelledBy(stop_));
    // Checked before the answer is looked at: a stop cancels the poll, and the resulting failure
    // must count as an interruption and not as an error of the service.
    if (auto stop = interrupted(matcher, last)) return *stop;
    if (!answer) {
      const PollFailure& failure = answer.error();
      if (!IsTransient(failure)) return Fail(failure.error);
      // A missing or unreadable Retry-After counts as zero and leaves the backoff to decide.
      retry_after =
          base::ParseRetryAfter(failure.retry_after, env_.now()).value_or(std::chrono::seconds(0));
      // Only the first failure of a row is told; a successful poll resets the count, so a later
      // row is announced again.
      if (failures++ == 0) {
        progress.Line(fmt::format("Reading the listing failed, trying again until it answers: {}",
                                  base::ShowControls(failure.error.message())));
      }
      continue;
    }
    failures = 0;
    retry_after = std::chrono::seconds(0);
    // A poll can succeed and still have no request to show; the matcher is then given null.
    const JobRequest* listed = *answer ? &**answer : nullptr;
    MatchStep step = matcher.Next(listed);
    switch (step.sighting) {
      case Sighting::kOurs:
        other.reset();
        // Moves the request out of the answer that `listed` points into, so `listed` must not be
        // read after this.
        last = std::move(*answer);
        progress.Show(*last);
        if (RequestFinished(*last)) return finished(*last);
        break;
      case Sighting::kOther:
        other = step.other;
        // Told once per Follow, while `other` is updated each time for the timeout's message.
        if (!told_other) {
          told_other = true;
          progress.Line(step.id
                            ? fmt::format("The listing shows job request {} ({}) in place of job "
                                          "request {}; waiting for it to show again",
                                          step.other->String(), ShownStatus(listed->status),
                                          step.id->String())
                            : fmt::format("The listing shows job request {} ({}), which is not the "
                                          "one just posted; waiting for that one to show",
                                          step.other->String(), ShownStatus(listed->status)));
        }
        break;
      case Sighting::kAmbiguous:
        // Ends the wait, since following either candidate could report the result of someone
        // else's request.
        return WaitOutcome{
            .end = WaitEnd::kAmbiguous,
            .request = last,
            .message = fmt::format(
                "cannot tell which job request is the one posted: {} and {} both fit it",
                step.id->String(), step.other->String())};
      // Nothing to record; the next round waits the plain interval, as the failure count is zero.
      case Sighting::kNotYet:
        break;
    }
  }
}

}  // namespace orvctl::jobs
