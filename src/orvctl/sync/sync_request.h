#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "orvctl/api/call.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/http_client.h"
#include "orvctl/base/progress.h"

namespace orvctl::sync {

// What the synchronization endpoint is told besides the files.
struct SyncQuery {
  std::string commit_message;
  std::string commit_hash;
  std::string backlink;
};

// The non-empty members of `query`, form-encoded and sorted by name ("" when all are empty).
std::string EncodeSyncQuery(const SyncQuery& query);

// POSTs `body` (streamed while it is produced) to <api>/v0/synchronization/<project id>[?query]
// with the access token as Authorization, no cookie and no dump, within 300 seconds of
// `deadline`; `progress`, when set, is told how much of the body has gone out. Status 200 is
// success and its answer is not read. Fails with "error creating request: ...", "error sending
// request: ..." (a failure of `body` included), or for any other status "failed to synchronize
// project: <envelope error>", "error unmarshalling response: ...".
Status Synchronization(api::RunSession& session, const base::Deadline& deadline,
                       std::string_view project_id, const SyncQuery& query,
                       const api::AuthToken& token, std::shared_ptr<base::BodyReader> body,
                       std::string_view content_type,
                       std::shared_ptr<base::ProgressLine> progress = nullptr);

}  // namespace orvctl::sync
