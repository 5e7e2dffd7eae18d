#include "orvctl/secrets/secrets_cmd.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/strings.h"
#include "orvctl/jobs/workflow_selector.h"
#include "orvctl/secrets/workflow_secrets.h"
#include "orvctl/service/authorization.h"

namespace orvctl::secrets {

Status updateSecretsCmd::Run(const base::Env& env, bool verbose) const {
  auto token = service::GetAuthorizationToken(env, base::Deadline::None());
  if (!token) return Fail(token.error());
  auto selected =
      jobs::SelectWorkflow(env, base::Deadline::None(), verbose, project, workflow, *token);
  if (!selected) return Fail(selected.error());
  *env.out << fmt::format("Selected workflow: {}\n", base::ShowControls(selected->name))
           << std::flush;

  service::Response<service::Workflow> envelope;
  auto updated = UpdateWorkflowSecrets(env, base::Deadline::None(), verbose, selected->id.String(),
                                       key, value, *token, envelope);
  if (!updated) {
    return Fail(fmt::format("failed to update secret\nerror: {}", updated.error().message()));
  }
  if (envelope.code != 200) {
    return Fail(fmt::format("failed to update secret\nerror: {}", envelope.error));
  }
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("successfully updated secret for workflow {}",
                                 base::ShowControls(selected->name)));
  return Ok();
}

Status getSecretsCmd::Run(const base::Env& env, bool verbose) const {
  auto token = service::GetAuthorizationToken(env, base::Deadline::None());
  if (!token) return Fail(token.error());
  auto selected =
      jobs::SelectWorkflow(env, base::Deadline::None(), verbose, project, workflow, *token);
  if (!selected) return Fail(fmt::format("failed to get workflow: {}", selected.error().message()));
  std::ostream& out = *env.out;
  out << fmt::format("Selected workflow: {}\n", base::ShowControls(selected->name));
  if (!selected->secrets || selected->secrets->empty()) {
    out << "no secrets" << std::flush;
    return Ok();
  }
  out << "Secrets:\n";
  for (std::size_t i = 0; i < selected->secrets->size(); ++i) {
    out << fmt::format("{}. {}\n", i, base::ShowControls((*selected->secrets)[i]));
  }
  out << std::flush;
  return Ok();
}

}  // namespace orvctl::secrets
