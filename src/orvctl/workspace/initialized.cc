#include "orvctl/workspace/initialized.h"

#include "orvctl/git/repository.h"
#include "orvctl/workspace/layout.h"

namespace orvctl::workspace {

namespace fs = std::filesystem;

Status checkIfDirectoryIsInitialized(const base::Env& env, const fs::path& start) {
  auto root = git::GetGitRoot(env, start);
  if (!root) return Fail(root.error());
  std::error_code ec;
  auto status = fs::status(root->root / kWorkspaceDir, ec);
  // Only absence fails: a path that cannot be inspected is left to the commands to report.
  if (status.type() == fs::file_type::not_found) {
    return Fail("'.orvane' directory does not exist in the root of the git repository");
  }
  auto configured = git::RemoteConfigured(root->repo, "origin");
  if (!configured) return FailWrap("failed to get remote 'origin'", configured.error());
  if (!*configured) {
    return FailWrap("failed to get remote 'origin'", Error("remote 'origin' does not exist"));
  }
  return Ok();
}

}  // namespace orvctl::workspace
