#pragma once

#include <string_view>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::secrets {

// Sets secret `key` of workflow `workflow_id` to `value` (PUT "workflow/secrets/<id>", no
// organisation, 15 s) and fills `envelope` with the answer. The verbose dump of the request
// leaves out its body, so the value never reaches the terminal. Fails with the common request's
// errors.
Status UpdateWorkflowSecrets(api::RunSession& session, const base::Deadline& deadline,
                             std::string_view workflow_id, std::string_view key,
                             std::string_view value, const api::AuthToken& token,
                             api::Response<api::Workflow>& envelope);

}  // namespace orvctl::secrets
