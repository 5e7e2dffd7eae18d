#pragma once

#include <filesystem>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::git {

// Fetches from "origin", then tells whether `hash` (40 lower-case hex digits) is the commit of
// refs/remotes/origin/<current branch> (origin/HEAD when detached) or one of its ancestors.
// Fails with "failed to get git root: ", "failed to fetch from remote: ", "failed to get head: ",
// "failed to get remote reference: ", "failed to get commit history: " or
// "error iterating through commits: " and the cause.
Result<bool> isCommitPushedToRemote(const base::Env& env, const std::filesystem::path& start,
                                    std::string_view hash);

}  // namespace orvctl::git
