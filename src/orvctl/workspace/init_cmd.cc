#include "orvctl/workspace/init_cmd.h"

namespace orvctl::workspace {

Status InitCmd::BeforeResolve(const base::Env&) const { return Ok(); }

Status InitCmd::Run(const base::Env&) const {
  return Fail("the init command is not available yet");
}

}  // namespace orvctl::workspace
