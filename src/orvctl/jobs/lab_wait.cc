/*
 * Reads the wait flags, follows a request in the workflow listing until the wait ends, writes its
 * reports and settles the command's final status. ReadLabFlags turns the flags into the
 * FollowOptions that FollowRequest polls with. ReportRequest returns the first report failure, and
 * EndOfWait weighs that against the wait's outcome, which comes first when both went wrong.
 */
#include "orvctl/jobs/lab_wait.h"

#include <chrono>
#include <utility>

#include <fmt/core.h>

#include "orvctl/api/json.h"
#include "orvctl/base/duration.h"
#include "orvctl/base/files.h"
#include "orvctl/base/signals.h"
#include "orvctl/base/strings.h"
#include "orvctl/jobs/job_status.h"
#include "orvctl/jobs/reports.h"
#include "orvctl/jobs/summary.h"
#include "orvctl/jobs/workflow_request.h"

namespace orvctl::jobs {

namespace {

// The duration `text` of flag `flag`, which must be above zero.
Result<std::chrono::nanoseconds> readDuration(std::string_view flag, std::string_view text) {
  auto duration = base::ParseDuration(text);
  if (!duration) return FailWrap(flag, duration.error());
  // Parsing alone is not enough: a duration of zero or less is refused for both flags.
  if (*duration <= std::chrono::nanoseconds(0)) {
    return Fail(fmt::format("{}: {} is no time to wait; give a duration above zero, such as 90s",
                            flag, base::Quote(text)));
  }
  return *duration;
}

}  // namespace

std::vector<base::Flag> LabFlagList(LabFlags& flags, std::string wait_help) {
  return {
      base::BoolFlag("wait", 0, std::move(wait_help), &flags.wait),
      base::TextFlag("timeout", 0,
                     "With --wait: how long to wait for the result, such as 90s, 15m or 1.5h; "
                     "the job request goes on in the lab after it",
                     &flags.timeout, "2h"),
      base::TextFlag("interval", 0,
                     "With --wait: the time between two reads of the workflow listing, such as "
                     "10s or 0.5s (+/-20 % at random)",
                     &flags.interval, "10s"),
      base::NamingPath(base::TextFlag(
          "junit", 0, "Write the job request's result to this file as a JUnit XML report",
          &flags.junit)),
      base::NamingPath(base::TextFlag("save", 0,
                                      "Save each job's step logs, error texts and pictures in "
                                      "this directory, a folder per job and stage",
                                      &flags.save)),
  };
}

// Both texts are checked whether or not flags.wait is set; when both are bad, the error names
// --timeout, which is read first.
Result<FollowOptions> ReadLabFlags(const LabFlags& flags, std::string_view workflow_name) {
  auto timeout = readDuration("--timeout", flags.timeout);
  if (!timeout) return Fail(timeout.error());
  auto interval = readDuration("--interval", flags.interval);
  if (!interval) return Fail(interval.error());
  return FollowOptions{
      .interval = *interval, .timeout = *timeout, .workflow_name = std::string(workflow_name)};
}

Result<WaitOutcome> FollowRequest(api::RunSession& session, const api::AuthToken& token,
                                  const base::Ulid& workflow_id, RequestMatcher matcher,
                                  const PollAnswer& shown, const FollowOptions& options) {
  // Until the wait ends, a signal ends the wait instead of the process, so that the command can
  // say that the job request goes on in the lab and end with its own status.
  if (!shown || !RequestFinished(*shown)) {
    *session.env().err << fmt::format(
                              "Waiting at most {} for the job request's result in the lab\n",
                              base::FormatDuration(options.timeout))
                       << std::flush;
  }
  // Made before the follower, which takes its caught(). As a local it also outlasts the follower
  // and goes when this function returns, on whatever path.
  base::SignalCatcher catcher;
  RequestFollower follower(
      session.env(),
      [&](const base::Deadline& deadline) {
        // The lambda borrows session, token and workflow_id by reference, which holds because the
        // follower is a local that ends with this call.
        return PollListedRequest(session, deadline, token, workflow_id);
      },
      base::SleepUnlessSignalled, options, catcher.caught());
  return follower.Follow(std::move(matcher), shown);
}

Status ReportRequest(const base::Env& env, const api::JobRequest& request,
                     std::string_view workflow_name, const LabFlags& flags) {
  std::ostream& out = *env.out;
  out << RenderSummary(request, workflow_name) << std::flush;
  Status first = Ok();
  // Keeps the first failure and drops later ones, so that the reports after it still run. If the
  // JUnit file and the saving both fail, only the JUnit message is returned.
  auto keep = [&first](Status status) {
    if (!status && first) first = std::move(status);
  };
  if (!flags.junit.empty()) {
    if (auto written = base::WriteFile(flags.junit, RenderJunit(request, workflow_name));
        !written) {
      keep(FailWrap("failed to write the JUnit report", written.error()));
    }
  }
  if (!flags.save.empty()) {
    auto saved = SaveJobFiles(request, flags.save);
    if (!saved) {
      keep(FailWrap("failed to save the jobs' files", saved.error()));
    } else {
      out << fmt::format("Saved {} files in {}\n", *saved, base::ShowControls(flags.save))
          << std::flush;
    }
  }
  // Runs whatever the flags say; the environment alone decides whether there is a step summary to
  // write.
  keep(AppendStepSummary(env, request, workflow_name));
  return first;
}

Status EndOfWait(const base::Env& env, const WaitOutcome& outcome, const Status& reported) {
  Status status = outcome.ToStatus();
  // Only a wait that ended well lets the reports' status through: a passed lab run whose JUnit
  // file could not be written still fails the command.
  if (status) return reported;
  if (!reported) {
    *env.err << base::ShowControls(reported.error().message()) << "\n" << std::flush;
  }
  return status;
}

}  // namespace orvctl::jobs
