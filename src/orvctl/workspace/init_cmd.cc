/*
 * Checks that `init` starts inside a git working copy, then leaves the work to InitRepository and
 * reports where the workspace went.
 */
#include "orvctl/workspace/init_cmd.h"

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/git/repository.h"
#include "orvctl/workspace/init_repository.h"

namespace orvctl::workspace {

Status InitCmd::BeforeResolve(const base::Env& env) const {
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  auto repo = git::CheckIfDirectoryIsGitRepository(env, *cwd);
  if (!repo) return Fail(repo.error());
  return Ok();
}

Status InitCmd::Run(const base::Env& env) const {
  auto root = InitRepository(env, workflow_name, no_templates, force);
  if (!root) return Fail(root.error());
  // `root` is the root of the working copy, so a run from its subdirectory "sub" still names
  // <root>/.orvane/.
  base::PrintColored(
      env, base::Color::kGreen,
      fmt::format("Repository initialized successfully in {}.\n", root->string() + "/.orvane/"));
  return Ok();
}

}  // namespace orvctl::workspace
