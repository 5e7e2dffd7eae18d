/*
 * Shows a workflow's latest job request and, when asked, waits for it to finish. The flags are
 * read first, then the token, then the workflow is selected, and the request that comes with the
 * selection is the one shown. Without waiting it is reported once; with waiting it is the starting
 * point for FollowRequest, and EndOfWait turns the outcome into the command's status. In JSON mode
 * the report and the request's raw text go to different streams, which have to stay apart.
 */
#include "orvctl/jobs/results_cmd.h"

#include <memory>
#include <ostream>
#include <utility>

#include <fmt/core.h>

#include "orvctl/api/json.h"
#include "orvctl/base/strings.h"
#include "orvctl/jobs/workflow_selector.h"

namespace orvctl::jobs {

namespace {

// Needs the request's raw text, which the selection is told to keep only under `json`, so call it
// only in that case. The text is obtained before anything is written, so a failure here leaves the
// stream untouched.
Status printDocument(std::ostream& document, const api::Kept<api::JobRequest>& request) {
  auto text = api::KeptDocument(request.raw);
  if (!text) return FailWrap("failed to read the job request's text", text.error());
  document << *text << std::flush;
  return Ok();
}

}  // namespace

Status ResultsCmd::Run(api::RunSession& session) const {
  // With --json, standard output holds the document alone: the selection asks nothing, and its
  // lists, the summary and the dumps go to standard error.
  std::ostream* document =
      json ? &session.SetAsideStandardOutput("--json asks no questions") : session.env().out;
  const base::Env& env = session.env();
  auto options = ReadLabFlags(lab, workflow);
  if (!options) return Fail(options.error());
  auto token = session.Token();
  if (!token) return Fail(token.error());
  // For --json the request keeps the text it came in, to be printed as the service sent it.
  auto selected = SelectWorkflow(session, base::Deadline::None(), project, workflow, *token,
                                 json ? api::RawText::kKeep : api::RawText::kDrop);
  if (!selected) return Fail(selected.error());
  options->workflow_name = selected->name;

  // Having no request is an error only when waiting, because there is then no result to end with.
  // A plain view says so and succeeds.
  if (!selected->latest_job_request) {
    if (lab.wait) {
      return Fail(Error(
          fmt::format("workflow {} shows no job request to wait for", base::Quote(selected->name)),
          ErrorKind::kUnknownResult));
    }
    *env.out << fmt::format("Workflow {} shows no job request.\n",
                            base::ShowControls(selected->name))
             << std::flush;
    // `null` keeps standard output a valid JSON document even with nothing to show.
    if (json) *document << "null\n" << std::flush;
    return Ok();
  }
  // A view: whatever the lab found, the command did what was asked.
  if (!lab.wait) {
    const api::Kept<api::JobRequest>& request = *selected->latest_job_request;
    // The report's status is held back so that the document is still printed after a failed
    // report. If both fail, the printing error is the one returned.
    Status reported = ReportRequest(env, request, selected->name, lab);
    if (json) {
      if (auto printed = printDocument(*document, request); !printed) return printed;
    }
    return reported;
  }

  // Only the request is moved out of `selected`; its `id` and `name` are still used below.
  PollAnswer shown = std::move(selected->latest_job_request);
  const base::Ulid id = shown->id;
  auto outcome = FollowRequest(session, *token, selected->id, RequestMatcher(id), shown, *options);
  if (!outcome) return Fail(outcome.error());
  Status reported = Ok();
  // The outcome may hold no request. Then nothing is reported or printed, and EndOfWait gets the
  // untouched Ok.
  if (outcome->request) {
    reported = ReportRequest(env, *outcome->request, selected->name, lab);
    if (json) {
      // Here the first failure is kept: a printing error replaces `reported` only while that is
      // still Ok.
      if (auto printed = printDocument(*document, *outcome->request); !printed && reported) {
        reported = std::move(printed);
      }
    }
  }
  return EndOfWait(env, *outcome, reported);
}

base::Command ResultsCommand(api::RunSession& session) {
  // The flags write through raw pointers into this object, and both lambdas share its ownership,
  // which keeps it alive as long as the command. `session` is held by reference and must outlive
  // the command.
  auto cmd = std::make_shared<ResultsCmd>();
  base::Command command{
      .name = "results",
      .aliases = {"r"},
      .help = "Show the latest job request of a workflow and what the lab found.",
      .group = "Repo Actions",
      .flags = {base::TextFlag("workflow", 'w',
                               "Name of the workflow. If none is provided, all workflows in the "
                               "current repo will be shown to select",
                               &cmd->workflow),
                base::TextFlag("project", 'p',
                               "Name of the project. Only needs to be specificed if the workflow "
                               "name you want to select is duplicated in another project.",
                               &cmd->project),
                base::BoolFlag("json", 0,
                               "Print the job request as the service sent it, as one JSON "
                               "document; needs -w where a workflow would be asked for.",
                               &cmd->json)},
      .run = [cmd, &session] { return cmd->Run(session); },
      .owns_output = [cmd] { return cmd->json; },
  };
  auto lab = LabFlagList(cmd->lab,
                         "Wait until a waiting or running job request has finished, and end with "
                         "its status: 0 passed, 1 failed, 3 unknown, 124 timed out");
  command.flags.insert(command.flags.end(), lab.begin(), lab.end());
  return command;
}

}  // namespace orvctl::jobs
