#include "orvctl/secrets/records.h"

#include <tuple>

#include "orvctl/api/json_codec.h"

namespace orvctl::secrets {

using api::Field;

// The field tables: key, member and omit rule of every record, in the order they are written.

constexpr auto recordFields(const UpdateWorkflowSecretRequest*) {
  return std::tuple{Field{"key", &UpdateWorkflowSecretRequest::key},
                    Field{"value", &UpdateWorkflowSecretRequest::value}};
}

}  // namespace orvctl::secrets

namespace orvctl::api {

ORVCTL_RECORD_JSON(secrets::UpdateWorkflowSecretRequest)

}  // namespace orvctl::api
