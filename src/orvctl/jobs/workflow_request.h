#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvctl/api/call.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/ulid.h"
#include "orvctl/jobs/request_follower.h"

namespace orvctl::jobs {

// What a workflow listing shows of one workflow.
struct ListedRequest {
  std::int64_t code = 0;  // the envelope's
  std::string error;      // the envelope's
  // The workflow's latest job request with its text as sent; nullopt when the listing does not
  // hold the workflow or shows no request for it.
  PollAnswer request;
};

// Reads a workflow listing (the answer to GET "workflows") for the workflow `workflow_id` alone,
// without building the listing's records: the envelope's code and error text, and that
// workflow's "latest_job_request" decoded with its text kept. The rest of the listing is only
// checked to be JSON, and each workflow's "id" read. Fails with the JSON reader's message for a
// malformed text, or with the decoders' messages for the envelope or that request.
Result<ListedRequest> DecodeListedRequest(std::string_view body, const base::Ulid& workflow_id);

// One poll: GET "workflows" under the organisation (15 s at most, within `deadline`) and what
// it shows of `workflow_id`. A failed poll says whether an answer came and with which status
// (the envelope's code when the HTTP status says nothing is wrong) and Retry-After; its error
// begins with "get workflows: " and is marked as a missing login for a 401.
PollResult PollListedRequest(api::RunSession& session, const base::Deadline& deadline,
                             const api::AuthToken& token, const base::Ulid& workflow_id);

}  // namespace orvctl::jobs
