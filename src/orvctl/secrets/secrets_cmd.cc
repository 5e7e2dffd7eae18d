#include "orvctl/secrets/secrets_cmd.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/jobs/workflow_selector.h"
#include "orvctl/secrets/workflow_secrets.h"
#include "orvctl/service/authorization.h"
#include "orvctl/service/json.h"
#include "orvctl/service/request.h"

namespace orvctl::secrets {

Status updateSecretsCmd::Run(const base::Env& env, bool verbose) const {
  // A value given on the command line shows in `ps` and in shell history; without one it is read
  // from standard input, before anything else reads it for a question.
  std::string secret = value;
  if (secret.empty()) {
    auto read = base::ReadInputValue(env, fmt::format("Value of {}: ", key));
    if (!read) return FailWrap("failed to read the value", read.error());
    if (read->empty()) return Fail("failed to read the value: standard input holds no value");
    secret = std::move(*read);
  }
  auto token = service::GetAuthorizationToken(env, base::Deadline::None());
  if (!token) return Fail(token.error());
  auto selected =
      jobs::SelectWorkflow(env, base::Deadline::None(), verbose, project, workflow, *token);
  if (!selected) return Fail(selected.error());
  *env.out << fmt::format("Selected workflow: {}\n", base::ShowControls(selected->name))
           << std::flush;

  service::Response<service::Workflow> envelope;
  auto updated = UpdateWorkflowSecrets(env, base::Deadline::None(), verbose, selected->id.String(),
                                       key, secret, *token, envelope);
  if (!updated) {
    return Fail(Error(fmt::format("failed to update secret\nerror: {}", updated.error().message()),
                      updated.error()));
  }
  if (envelope.code != 200) {
    return Fail(service::AnswerError(
        envelope.code, fmt::format("failed to update secret\nerror: {}", envelope.error)));
  }
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("successfully updated secret for workflow {}",
                                 base::ShowControls(selected->name)));
  return Ok();
}

Status getSecretsCmd::Run(const base::Env& env, bool verbose) const {
  // With --json, standard output holds the document alone: the selection asks nothing, and its
  // lists and the dumps go to standard error.
  base::Env quiet = env;
  if (json) {
    quiet.out = env.err;
    quiet.no_questions = "--json asks no questions";
  }
  auto token = service::GetAuthorizationToken(quiet, base::Deadline::None());
  if (!token) return Fail(token.error());
  auto selected =
      jobs::SelectWorkflow(quiet, base::Deadline::None(), verbose, project, workflow, *token);
  if (!selected) {
    return Fail(Error(fmt::format("failed to get workflow: {}", selected.error().message()),
                      selected.error()));
  }
  if (json) {
    auto text = service::EncodeJson(*selected, 2);
    if (!text) return FailWrap("failed to encode JSON", text.error());
    *env.out << *text << "\n" << std::flush;
    return Ok();
  }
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
