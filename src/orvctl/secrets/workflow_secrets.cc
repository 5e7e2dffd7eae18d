#include "orvctl/secrets/workflow_secrets.h"

#include <fmt/core.h>

#include "orvctl/service/json.h"

namespace orvctl::secrets {

Status UpdateWorkflowSecrets(const base::Env& env, const base::Deadline& deadline, bool verbose,
                             std::string_view workflow_id, std::string_view key,
                             std::string_view value, const service::AuthToken& token,
                             service::Response<service::Workflow>& envelope) {
  auto body = service::EncodeJson(
      service::UpdateWorkflowSecretRequest{.key = std::string(key), .value = std::string(value)});
  if (!body) return Fail(body.error());
  return service::HTTPRequest(env, deadline.Narrow(base::kRequestTimeout), verbose, "PUT",
                              token.UnscopedURL("workflow", "secrets", workflow_id), envelope,
                              token, std::move(*body), service::DumpBody::kNo);
}

}  // namespace orvctl::secrets
