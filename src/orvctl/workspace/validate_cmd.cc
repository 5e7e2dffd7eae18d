#include "orvctl/workspace/validate_cmd.h"

#include "orvctl/workspace/initialized.h"
#include "orvctl/workspace/validate.h"

namespace orvctl::workspace {

Status ValidateCmd::BeforeResolve(const base::Env& env) const {
  // The working directory decides, whatever path is given.
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  return checkIfDirectoryIsInitialized(env, *cwd);
}

Status ValidateCmd::Run(const base::Env& env) const {
  bool invalid = false;
  if (auto s = Validate(env, path, 0, &invalid); !s)
    return FailWrap("validation failed", s.error());
  // Each invalid document has been reported in red already.
  if (invalid) return Fail(Error("invalid documents", ErrorKind::kReported));
  return Ok();
}

}  // namespace orvctl::workspace
