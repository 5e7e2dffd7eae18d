#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/api/run_session.h"
#include "orvctl/base/command.h"
#include "orvctl/base/error.h"
#include "orvctl/base/ulid.h"
#include "orvctl/jobs/request_follower.h"
#include "orvctl/jobs/request_matcher.h"

namespace orvctl::jobs {

// The flags of a wait for the lab and of the reports of a job request, which `job` and `results`
// share.
struct LabFlags {
  bool wait = false;
  std::string timeout;   // a duration ("2h")
  std::string interval;  // a duration ("10s")
  std::string junit;     // the JUnit report's file, "" for none
  std::string save;      // the directory for the jobs' files, "" for none
};

// --wait (helped by `wait_help`), --timeout, --interval, --junit and --save, bound to `flags`.
std::vector<base::Flag> LabFlagList(LabFlags& flags, std::string wait_help);

// The wait's options from the flags: `workflow_name` with --timeout and --interval read as
// durations. Fails with "--timeout: <cause>" or "--interval: <cause>" for a text that is no
// duration, or for a duration that is not above zero.
Result<FollowOptions> ReadLabFlags(const LabFlags& flags, std::string_view workflow_name);

// Follows the request that `matcher` recognises in the listing of `workflow_id`, one GET of the
// listing per poll (PollListedRequest) on the session's client, as RequestFollower does with
// `options`; `shown` as for RequestFollower::Follow. SIGINT and SIGTERM end the wait (and a poll
// under way) while it lasts, and only then. Fails with the error of a poll that is not
// transient.
Result<WaitOutcome> FollowRequest(api::RunSession& session, const api::AuthToken& token,
                                  const base::Ulid& workflow_id, RequestMatcher matcher,
                                  const PollAnswer& shown, const FollowOptions& options);

// Prints RenderSummary of `request` to the session's output and writes the reports the flags ask
// for: the JUnit file, the jobs' files (with a line saying how many and where), and the step
// summary when GITHUB_STEP_SUMMARY names a file. Every report is tried; fails with the first
// failure: "failed to write the JUnit report: <cause>", "failed to save the jobs' files:
// <cause>" or AppendStepSummary's.
Status ReportRequest(const base::Env& env, const api::JobRequest& request,
                     std::string_view workflow_name, const LabFlags& flags);

// How a wait ends the command: the outcome's status (WaitOutcome::ToStatus), or `reported` (the
// reports' status) when the lab passed. A report's failure under another failure is printed on
// the error stream, so that neither goes unsaid.
Status EndOfWait(const base::Env& env, const WaitOutcome& outcome, const Status& reported);

}  // namespace orvctl::jobs
