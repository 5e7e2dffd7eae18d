#include "orvctl/git/repository.h"

#include <git2.h>

namespace orvctl::git {

Repository::Repository(git_repository* handle) : handle_(handle) {}

void Repository::Deleter::operator()(git_repository* repo) const { git_repository_free(repo); }

Result<Repository> CheckIfDirectoryIsGitRepository(const base::Env&, const std::filesystem::path&) {
  return Fail("failed to detect git repository: not available yet");
}

Result<GitRoot> GetGitRoot(const base::Env& env, const std::filesystem::path& start) {
  auto repo = CheckIfDirectoryIsGitRepository(env, start);
  if (!repo) return Fail(repo.error());
  return Fail("failed to get worktree: not available yet");
}

Status checkIfDirectoryIsInitialized(const base::Env& env, const std::filesystem::path& start) {
  auto root = GetGitRoot(env, start);
  if (!root) return Fail(root.error());
  return Ok();
}

}  // namespace orvctl::git
