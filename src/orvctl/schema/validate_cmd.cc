#include "orvctl/schema/validate_cmd.h"

namespace orvctl::schema {

Status ValidateCmd::BeforeResolve(const base::Env&) const { return Ok(); }

Status ValidateCmd::Run(const base::Env&) const {
  return Fail("the validate command is not available yet");
}

}  // namespace orvctl::schema
