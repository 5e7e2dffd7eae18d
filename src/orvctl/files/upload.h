#pragma once

#include <string>
#include <string_view>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/files/records.h"

namespace orvctl::files {

// Streams a file set to `url` with `method`: a multipart body of the "data" field holding
// `data_json` and the "file" part holding the file at `path` under its last path element, sent
// chunked over HTTP/1.1 with no length, no proxy, the token as the whole Authorization value
// and no cookie, while the progress line is drawn on env.err. With `verbose` the request is
// dumped with the file's content replaced by one line naming it, and the answer is dumped.
// Returns the decoded envelope, whatever its code. Fails with "no HTTP client", the request's
// error (a file that cannot be opened or read included), "failed to do request: target not found
// 404", or the JSON reader's message.
Result<api::Response<Files>> streamUpload(api::RunSession& session, const base::Deadline& deadline,
                                          std::string_view method, const std::string& url,
                                          const api::AuthToken& token, std::string data_json,
                                          const std::string& path);

}  // namespace orvctl::files
