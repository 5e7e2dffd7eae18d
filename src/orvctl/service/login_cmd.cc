#include "orvctl/service/login_cmd.h"

namespace orvctl::service {

Status LoginCmd::Run(const base::Env&, bool) const {
  return Fail("the login command is not available yet");
}

}  // namespace orvctl::service
