#pragma once

#include <filesystem>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/git/repository.h"

namespace orvctl::git {

// The repository containing `start` when its working copy is clean: staged, unstaged, deleted
// and untracked (not ignored) files all count as changes. Fails with
// "please commit or stash your changes before synchronizing", or with "failed to get git root: "
// / "failed to get worktree status: " and the cause.
Result<Repository> getCleanRepo(const base::Env& env, const std::filesystem::path& start);

}  // namespace orvctl::git
