#pragma once

#include <string>
#include <string_view>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::sync {

// Checks that `path` (as given, relative to the current directory) is a directory. Fails with
// "directory <path> does not exist", "error accessing directory <path>: ..." or "<path> is not a
// directory".
Status validateDirectory(const base::Env& env, std::string_view path);

// The first non-preset project of the user's whose reference names the repository at
// `remote_url`. Fails with GetProjects' error, "failed to get existing projects: <envelope
// error>", "failed to check existing projects: ..." or "your git repository is not integrated
// with any projects".
Result<api::Project> findAssociatedProject(api::RunSession& session, const base::Deadline& deadline,
                                           const api::AuthToken& token,
                                           std::string_view remote_url);

// Uploads the workspace at `path` for the project of the remote `remote` ("origin" when empty),
// identified by its URL `remote_url` when that is given and the remote has several, tied to the
// commit `hash` with `message`. Fails with "failed to parse git config: ...", the errors of
// validateDirectory and findAssociatedProject, "failed to create backlink: ..." or "error sending
// synchronization request: ...".
Status Synchronization(api::RunSession& session, std::string_view remote,
                       std::string_view remote_url, std::string_view path, std::string_view message,
                       const api::AuthToken& token, std::string_view hash);

}  // namespace orvctl::sync
