#pragma once

#include <string_view>
#include <vector>

#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/service/records.h"
#include "orvctl/service/request.h"

// The project endpoints of the service. Each operation gives itself 15 seconds within
// `deadline`; the answers come back whole, so that callers can read the envelope's code.
namespace orvctl::source {

// POST /v0/project. Fails with "failed to marshal body: ..." or "add project: ...".
Result<service::Response<service::Project>> AddProject(const base::Env& env,
                                                       const base::Deadline& deadline, bool verbose,
                                                       const service::AuthToken& token,
                                                       const service::VCSReferences& references,
                                                       bool is_public);

// GET /v0/<org>/project/<id>. Fails before any request with "ID is malformed: must be an ULID:
// ..." and otherwise with "get project: ...".
Result<service::Response<service::Project>> GetProject(const base::Env& env,
                                                       const base::Deadline& deadline, bool verbose,
                                                       const service::AuthToken& token,
                                                       std::string_view id);

// GET /v0/<org>/projects. Fails with "get project: ...".
Result<service::Response<std::vector<service::Project>>> GetProjects(
    const base::Env& env, const base::Deadline& deadline, bool verbose,
    const service::AuthToken& token);

// Reads the project `id`, then PUT /v0/project/<id of the project read>; 15 seconds cover both.
// Fails with "update project: failed to find Project with ID <id>: ...", "failed to marshal
// body: ..." or "update project: ...".
Result<service::Response<service::Project>> UpdateProject(
    const base::Env& env, const base::Deadline& deadline, bool verbose,
    const service::AuthToken& token, std::string_view id, const service::VCSReferences& references,
    bool is_public);

// DELETE /v0/project/<id>. Fails before any request with "ID is malformed: must be an ULID: ..."
// and otherwise with "delete project: ...".
Result<service::Response<service::EmptyResponse>> DeleteProject(const base::Env& env,
                                                                const base::Deadline& deadline,
                                                                bool verbose,
                                                                const service::AuthToken& token,
                                                                std::string_view id);

}  // namespace orvctl::source
