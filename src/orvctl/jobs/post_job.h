#pragma once

#include <map>
#include <string>
#include <string_view>

#include "orvctl/api/call.h"
#include "orvctl/api/json.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/ulid.h"

namespace orvctl::jobs {

using Binaries = std::map<std::string, std::string>;

// Whether `value` is a location for the service to fetch: a URI with a scheme ("https://...",
// "s3://..."), which is passed on as it is.
bool isLocation(std::string_view value);

// Checks that every value of `binaries` is a location or a readable regular file. Fails with
// "binary <key>=\"<value>\": <why it cannot be read> (a location for the service to fetch must be
// a URI, scheme://...)".
Status checkBinaries(const Binaries& binaries);

// Uploads every value of `binaries` that is not a location, as a part named by its key, in one
// multipart POST to "binaries/<workflow id>" (no organisation, 300 s), streamed with its length
// announced. Locations pass through unchanged. Returns the map merged with the service's answer,
// whose entries win. Fails before sending as checkBinaries does, with the transport's or
// BinaryFile's error while sending, with "failed to do request: target not found 404", or with
// the JSON reader's message.
Result<Binaries> postBinariesToServer(api::RunSession& session, const base::Deadline& deadline,
                                      const Binaries& binaries, const api::AuthToken& token,
                                      const base::Ulid& workflow_id);

// What the service answered a job post with, and the binaries map that was posted (after the
// upload), by which the request is recognised in the workflow listing.
struct PostJobAnswer {
  std::int64_t code = 0;
  std::string error;
  Binaries binaries;
};

// Uploads the binaries, then posts the job request for `workflow_id` (POST "job", 15 s) with the
// merged binaries, `test_ids` and `info` under "meta" (nothing for null). Fails with "token is
// malformed: must be an ULID: <cause>", "failed to copy local file to Orvane: <cause>" or the
// common request's errors.
Result<PostJobAnswer> PostJob(api::RunSession& session, const base::Deadline& deadline,
                              std::string_view workflow_id, const Binaries& binaries,
                              std::string_view test_ids, const api::AuthToken& token,
                              const api::Json& info);

}  // namespace orvctl::jobs
