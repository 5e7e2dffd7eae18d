/*
 * Backs a command that validates `path`: one hook tests that the working directory is initialized,
 * and Run hands `path` to Validate and prefixes its failure.
 */
#include "orvctl/schema/validate_cmd.h"

#include "orvctl/git/repository.h"
#include "orvctl/schema/validate.h"

namespace orvctl::schema {

Status ValidateCmd::BeforeResolve(const base::Env& env) const {
  // The working directory decides, whatever path is given.
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  // Returned as it is, with no prefix of its own, unlike the failure above.
  return git::checkIfDirectoryIsInitialized(env, *cwd);
}

Status ValidateCmd::Run(const base::Env& env) const {
  if (auto s = Validate(env, path); !s) return FailWrap("validation failed", s.error());
  return Ok();
}

}  // namespace orvctl::schema
