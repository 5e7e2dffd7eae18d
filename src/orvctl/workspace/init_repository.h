#pragma once

#include <filesystem>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::workspace {

// Creates `.orvane` with its README, a workflow and a DUT named `name` (generated when empty;
// templates unless `no_templates`) and `storage`, at the root of the working copy around the
// working directory; `force` first removes an existing `.orvane`. Returns that root. Fails with
// the error of GetGitRoot, "failed to initialize base directory: <cause>" (among them
// "directory .orvane already exists"), or "failed to create <part>: <cause>".
Result<std::filesystem::path> InitRepository(const base::Env& env, std::string_view name,
                                             bool no_templates, bool force);

}  // namespace orvctl::workspace
