#pragma once

#include <string_view>
#include <vector>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

// The project endpoints of the service. Each operation gives itself 15 seconds within
// `deadline`; the answers come back whole, so that callers can read the envelope's code.
namespace orvctl::source {

// POST /v0/project. Fails with "failed to marshal body: ..." or "add project: ...".
Result<api::Response<api::Project>> AddProject(api::RunSession& session,
                                               const base::Deadline& deadline,
                                               const api::AuthToken& token,
                                               const api::VCSReferences& references,
                                               bool is_public);

// GET /v0/<org>/project/<id>. Fails before any request with "ID is malformed: must be an ULID:
// ..." and otherwise with "get project: ...".
Result<api::Response<api::Project>> GetProject(api::RunSession& session,
                                               const base::Deadline& deadline,
                                               const api::AuthToken& token, std::string_view id);

// GET /v0/<org>/projects. Fails with "get project: ...".
Result<api::Response<std::vector<api::Project>>> GetProjects(api::RunSession& session,
                                                             const base::Deadline& deadline,
                                                             const api::AuthToken& token);

// Reads the project `id`, then PUT /v0/project/<id of the project read>; 15 seconds cover both.
// Fails with "update project: failed to find Project with ID <id>: ...", "failed to marshal
// body: ..." or "update project: ...".
Result<api::Response<api::Project>> UpdateProject(api::RunSession& session,
                                                  const base::Deadline& deadline,
                                                  const api::AuthToken& token, std::string_view id,
                                                  const api::VCSReferences& references,
                                                  bool is_public);

// DELETE /v0/project/<id>. Fails before any request with "ID is malformed: must be an ULID: ..."
// and otherwise with "delete project: ...".
Result<api::Response<api::EmptyResponse>> DeleteProject(api::RunSession& session,
                                                        const base::Deadline& deadline,
                                                        const api::AuthToken& token,
                                                        std::string_view id);

}  // namespace orvctl::source
