#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/files/records.h"

namespace orvctl::files {

// The service's answer to the listing: the envelope's code and error text, and the sets.
struct FilesList {
  std::int64_t code = 0;
  std::string error;
  std::vector<Files> files;
};

// Every file set: GET "files" in the organisation, 15 s. Fails with the common request's errors.
Result<FilesList> GetFilesList(api::RunSession& session, const base::Deadline& deadline,
                               const api::AuthToken& token);

// One file set: GET "files/<id>" in the organisation, 15 s. Fails with "get files: ID is
// malformed: must be an ULID: <cause>" or the common request's errors.
Result<api::Response<Files>> GetFiles(api::RunSession& session, const base::Deadline& deadline,
                                      std::string_view id, const api::AuthToken& token);

// Uploads a new set `name` from the file at `path`: prints "Uploading file <name> from <file>",
// then POST "v0/files" streamed, 30 minutes. Fails like streamUpload (upload.h).
Result<api::Response<Files>> AddFiles(api::RunSession& session, const base::Deadline& deadline,
                                      std::string_view name, const std::string& path,
                                      const api::AuthToken& token);

// Replaces the file of set `id` with the one at `path` and renames it to `new_name` (none when
// empty): fetches the set, prints "Uploading file <name> from <file>" naming `new_name` or, without
// one, the set's current name, then PUT "v0/files/<id>" streamed; 30 minutes for the whole. Fails
// with "update files: failed to find Files withfilesID <id>: <cause>" or like streamUpload.
Result<api::Response<Files>> UpdateFiles(api::RunSession& session, const base::Deadline& deadline,
                                         std::string_view id, std::string_view new_name,
                                         const std::string& path, const api::AuthToken& token);

// Deletes set `id`: DELETE "v0/files/<id>", 15 s; returns the envelope's code and error text.
// Fails with "delete files: ID is malformed: must be an ULID: <cause>" or "delete files: <the
// common request's error>".
Result<api::Response<api::EmptyResponse>> DeleteFiles(api::RunSession& session,
                                                      const base::Deadline& deadline,
                                                      std::string_view id,
                                                      const api::AuthToken& token);

}  // namespace orvctl::files
