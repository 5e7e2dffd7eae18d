/*
 * Starts a job request for a workflow and, if asked to, waits for its result. Running the command
 * checks the flags, gets a token and triggers the request, which covers choosing the workflow and
 * tests, uploading the binaries and posting the job. What the trigger step returns, namely the
 * workflow, the uploaded binaries and the latest request known before the post, lets the waiting
 * step recognise the new request. The last function ties the command line to the object that holds
 * these settings.
 */
#include "orvctl/jobs/job_request_cmd.h"

#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/strings.h"
#include "orvctl/jobs/post_job.h"
#include "orvctl/jobs/test_selection.h"
#include "orvctl/jobs/workflow_selector.h"

namespace orvctl::jobs {

// Lets SelectWorkflow find the workflow and turns a disabled one into an error, so that no test
// selection or upload follows for it. The name is printed with its control characters made
// visible.
Result<api::Workflow> selectAndValidateWorkflow(api::RunSession& session,
                                                const base::Deadline& deadline,
                                                std::string_view project, std::string_view workflow,
                                                const api::AuthToken& token) {
  const base::Env& env = session.env();
  auto selected = SelectWorkflow(session, deadline, project, workflow, token);
  if (!selected) return Fail(selected.error());
  if (selected->disabled) return Fail(fmt::format("workflow {} is disabled", selected->name));
  *env.out << fmt::format("Selected workflow: {}\n", base::ShowControls(selected->name));
  return selected;
}

// Goes from local checks to the post in an order where each step can still stop the run before a
// job exists: binaries, workflow, tests, then upload and post. The narrowed deadline is passed to
// each of the session calls, so time spent in one is missing in the next.
Result<StartedJob> TriggerJobRequest(api::RunSession& session, const base::Deadline& deadline,
                                     const std::map<std::string, std::string>& binaries,
                                     std::string_view project, std::string_view workflow,
                                     const api::AuthToken& token,
                                     const std::vector<std::string>& tests) {
  const base::Env& env = session.env();
  // A mistyped path fails here, before anything is asked, uploaded or started.
  if (auto checked = checkBinaries(binaries); !checked) return Fail(checked.error());
  // One limit for the whole run, the user's answers included.
  base::Deadline run_deadline = deadline.Narrow(base::kUploadTimeout);
  std::ostream& out = *env.out;
  if (!binaries.empty()) {
    out << "Binaries to use:\n";
    for (const auto& [key, value] : binaries) out << fmt::format("  {}: {}\n", key, value);
  }
  out << "\n";

  auto selected = selectAndValidateWorkflow(session, run_deadline, project, workflow, token);
  if (!selected) return Fail(selected.error());
  std::string workflow_id = selected->id.String();
  auto selection = handleTestSelection(session, run_deadline, tests, token, workflow_id);
  if (!selection) return Fail(selection.error());
  std::string test_ids = buildTestIDs(*selection);

  if (!binaries.empty()) out << "Uploading binaries. This may take a while...\n";
  // The upload can take long, so the messages are pushed out first; otherwise they could sit in
  // the buffer until it is over.
  out << std::flush;
  // How the job was started.
  api::Json trigger = api::Json::EmptyObject(false);
  trigger.members().emplace_back("Trigger", api::Json::String("CLI"));
  auto answer = PostJob(session, run_deadline, workflow_id, binaries, test_ids, token, trigger);
  if (!answer) return FailWrap("failed to post job request", answer.error());
  // An answer may arrive and still be a refusal. Just code 201 counts as started; with another
  // code, the error text carried by the answer is reported.
  if (answer->code != 201) {
    return Fail(fmt::format("failed to post job request: {}", answer->error));
  }
  base::PrintColored(env, base::Color::kGreen, "Successfully started\n");
  std::optional<base::Ulid> baseline;
  // The workflow was looked up before the post, so this is the newest request from before the new
  // job. It stays empty for a workflow without requests.
  if (selected->latest_job_request) baseline = selected->latest_job_request->id;
  return StartedJob{.workflow_id = selected->id,
                    .workflow_name = selected->name,
                    .baseline = baseline,
                    .binaries = std::move(answer->binaries)};
}

// Checks, triggers and, with --wait, follows the job. Without --wait the command ends successfully
// as soon as the post was accepted, whatever the job's later result.
Status JobRequestCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  // The wait's flags are checked before anything is asked, uploaded or started.
  auto options = ReadLabFlags(lab, workflow);
  if (!options) return Fail(options.error());
  // Without --wait there is no result to write, so these flags are refused instead of being
  // silently ignored.
  if (!lab.wait && (!lab.junit.empty() || !lab.save.empty())) {
    return Fail("--junit and --save report the lab's result, which only --wait waits for");
  }
  auto token = session.Token();
  if (!token) return Fail(token.error());
  // No limit is set here because TriggerJobRequest narrows the deadline to the upload timeout
  // itself.
  auto started = TriggerJobRequest(session, base::Deadline::None(), binaries, project, workflow,
                                   *token, partial_tests);
  if (!started) return Fail(started.error());
  if (!lab.wait) return Ok();

  // The wait has a limit of its own: the post's deadline does not cover it.
  options->workflow_name = started->workflow_name;
  // The matcher gets both the state before the post and what was posted, so that the wait can tell
  // this request from others of the same workflow.
  RequestMatcher matcher(started->baseline, PostedRequest{.workflow_id = started->workflow_id,
                                                          .binaries = started->binaries});
  auto outcome = FollowRequest(session, *token, started->workflow_id, std::move(matcher),
                               std::nullopt, *options);
  if (!outcome) return Fail(outcome.error());
  // The wait can end without a request to report; the status then stays Ok and EndOfWait judges by
  // the outcome alone.
  Status reported = Ok();
  if (outcome->request) {
    reported = ReportRequest(env, *outcome->request, started->workflow_name, lab);
  }
  return EndOfWait(env, *outcome, reported);
}

// Flags and arguments are written straight into the fields of the shared command object. The run
// callback holds a reference to that object, which keeps the targets alive as long as the command.
// The session is captured by reference and must outlive the command.
base::Command JobCommand(api::RunSession& session) {
  auto cmd = std::make_shared<JobRequestCmd>();
  base::Command command{
      .name = "job",
      .aliases = {"j"},
      .help = "Run a job request with a given binary.",
      .group = "Repo Actions",
      .flags = {base::TextFlag("workflow", 'w',
                               "Name of the workflow to run. If none is provided, all workflows "
                               "in the current repo will be shown to select",
                               &cmd->workflow),
                base::TextFlag("project", 'p',
                               "Name of the project. Only needs to be specificed if the workflow "
                               "name you want to select is duplicated in another project.",
                               &cmd->project),
                {.name = "partial-tests",
                 .short_name = 't',
                 .help = "Select partial tests to run",
                 .kind = base::ValueKind::kStringList,
                 .target = &cmd->partial_tests}},
      .args = {{.name = "binaries",
                .help = "Binaries as template-key=path, e.g. "
                        "Binary=./coreboot.rom;Data=./data.tar.gz",
                .kind = base::ValueKind::kMap,
                .target = &cmd->binaries}},
      .run = [cmd, &session] { return cmd->Run(session); },
  };
  auto lab = LabFlagList(cmd->lab,
                         "Wait for the job request's result in the lab, print it and end with "
                         "its status: 0 passed, 1 failed, 3 unknown, 124 timed out");
  // The lab flags are appended after the command's own, once the list of those is in place.
  command.flags.insert(command.flags.end(), lab.begin(), lab.end());
  return command;
}

}  // namespace orvctl::jobs
