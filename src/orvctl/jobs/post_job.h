#pragma once

#include <map>
#include <string>
#include <string_view>

#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/ulid.h"
#include "orvctl/service/request.h"

namespace orvctl::jobs {

using Binaries = std::map<std::string, std::string>;

// Uploads every value of `binaries` that names a local file, as a part named by its key, in one
// multipart POST to "binaries/<workflow id>" (no organisation, 300 s), streamed with its length
// announced. Values that name nothing on disk pass through unchanged. Returns the map merged with
// the service's answer, whose entries win. Fails before sending for a file that cannot be opened
// or is not a regular file, with the transport's or BinaryFile's error while sending, with
// "failed to do request: target not found 404", or with the JSON reader's message.
Result<Binaries> postBinariesToServer(const base::Env& env, const base::Deadline& deadline,
                                      bool verbose, const Binaries& binaries,
                                      const service::AuthToken& token,
                                      const base::Ulid& workflow_id);

// What the service answered a job post with, and the binaries map that was posted (after the
// upload), by which the request is recognised in the workflow listing.
struct PostJobAnswer {
  std::int64_t code = 0;
  std::string error;
  Binaries binaries;
};

// Uploads the binaries, then posts the job request for `workflow_id` (POST "job", 15 s) with the
// merged binaries, `test_ids` and `info` under "meta". Fails with "token is malformed: must be
// an ULID: <cause>", "failed to copy local file to Orvane: <cause>", "failed to marshal info to
// JSON: <cause>" or the common request's errors.
Result<PostJobAnswer> PostJob(const base::Env& env, const base::Deadline& deadline, bool verbose,
                              std::string_view workflow_id, const Binaries& binaries,
                              std::string_view test_ids, const service::AuthToken& token,
                              std::string_view info);

}  // namespace orvctl::jobs
