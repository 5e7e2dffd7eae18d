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

Status TriggerJobRequest(api::RunSession& session, const base::Deadline& deadline,
                         const std::map<std::string, std::string>& binaries,
                         std::string_view project, std::string_view workflow,
                         const api::AuthToken& token, const std::vector<std::string>& tests) {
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
  out << std::flush;
  // How the job was started.
  api::Json trigger = api::Json::EmptyObject(false);
  trigger.members().emplace_back("Trigger", api::Json::String("CLI"));
  auto answer = PostJob(session, run_deadline, workflow_id, binaries, test_ids, token, trigger);
  if (!answer) return FailWrap("failed to post job request", answer.error());
  if (answer->code != 201)
    return Fail(fmt::format("failed to post job request: {}", answer->error));
  base::PrintColored(env, base::Color::kGreen, "Successfully started\n");
  return Ok();
}

Status JobRequestCmd::Run(api::RunSession& session) const {
  auto token = session.Token();
  if (!token) return Fail(token.error());
  return TriggerJobRequest(session, base::Deadline::None(), binaries, project, workflow, *token,
                           partial_tests);
}

base::Command JobCommand(api::RunSession& session) {
  auto cmd = std::make_shared<JobRequestCmd>();
  return {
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
}

}  // namespace orvctl::jobs
