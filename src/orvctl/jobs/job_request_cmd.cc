#include "orvctl/jobs/job_request_cmd.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/strings.h"
#include "orvctl/jobs/post_job.h"
#include "orvctl/jobs/test_selection.h"
#include "orvctl/jobs/workflow_selector.h"
#include "orvctl/service/authorization.h"

namespace orvctl::jobs {

Result<service::Workflow> selectAndValidateWorkflow(const base::Env& env,
                                                    const base::Deadline& deadline, bool verbose,
                                                    std::string_view project,
                                                    std::string_view workflow,
                                                    const service::AuthToken& token) {
  auto selected = SelectWorkflow(env, deadline, verbose, project, workflow, token);
  if (!selected) return Fail(selected.error());
  if (selected->disabled) return Fail(fmt::format("workflow {} is disabled", selected->name));
  *env.out << fmt::format("Selected workflow: {}\n", base::ShowControls(selected->name));
  return selected;
}

Status TriggerJobRequest(const base::Env& env, const base::Deadline& deadline, bool verbose,
                         const std::map<std::string, std::string>& binaries,
                         std::string_view project, std::string_view workflow,
                         const service::AuthToken& token, const std::vector<std::string>& tests) {
  // One limit for the whole run, the user's answers included.
  base::Deadline run_deadline = deadline.Narrow(base::kUploadTimeout);
  std::ostream& out = *env.out;
  if (!binaries.empty()) {
    out << "Binaries to use:\n";
    for (const auto& [key, value] : binaries) out << fmt::format("  {}: {}\n", key, value);
  }
  out << "\n";

  auto selected = selectAndValidateWorkflow(env, run_deadline, verbose, project, workflow, token);
  if (!selected) return Fail(selected.error());
  std::string workflow_id = selected->id.String();
  auto selection = handleTestSelection(env, run_deadline, verbose, tests, token, workflow_id);
  if (!selection) return Fail(selection.error());
  std::string test_ids = buildTestIDs(*selection);

  if (!binaries.empty()) out << "Uploading binaries. This may take a while...\n";
  out << std::flush;
  // How the job was started; the request carries it compacted.
  std::string trigger = fmt::format("{{\n        \"Trigger\": \"{}\"\n    }}", "CLI");
  auto answer =
      PostJob(env, run_deadline, verbose, workflow_id, binaries, test_ids, token, trigger);
  if (!answer) return FailWrap("failed to post job request", answer.error());
  if (answer->code != 201)
    return Fail(fmt::format("failed to post job request: {}", answer->error));
  base::PrintColored(env, base::Color::kGreen, "Successfully started\n");
  return Ok();
}

Status JobRequestCmd::Run(const base::Env& env, bool verbose) const {
  auto token = service::GetAuthorizationToken(env, base::Deadline::None());
  if (!token) return Fail(token.error());
  return TriggerJobRequest(env, base::Deadline::None(), verbose, binaries, project, workflow,
                           *token, partial_tests);
}

}  // namespace orvctl::jobs
