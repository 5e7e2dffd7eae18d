/*
 * Encodes a secret's key and value as a JSON body and sends it with PUT, leaving the answer in the
 * caller's envelope.
 */
#include "orvctl/secrets/workflow_secrets.h"

#include <fmt/core.h>

#include "orvctl/api/json.h"
#include "orvctl/secrets/records.h"

namespace orvctl::secrets {

Status UpdateWorkflowSecrets(api::RunSession& session, const base::Deadline& deadline,
                             std::string_view workflow_id, std::string_view key,
                             std::string_view value, const api::AuthToken& token,
                             api::Response<api::Workflow>& envelope) {
  // The record owns its strings, so the views are copied. Encoding comes first: if it fails, no
  // request is sent.
  auto body = api::EncodeJson(
      UpdateWorkflowSecretRequest{.key = std::string(key), .value = std::string(value)});
  if (!body) return Fail(body.error());
  return api::HTTPRequest(session, deadline.Narrow(base::kRequestTimeout), "PUT",
                          token.UnscopedURL("workflow", "secrets", workflow_id), envelope, token,
                          std::move(*body), api::Dump::kWithoutBody);
}

}  // namespace orvctl::secrets
