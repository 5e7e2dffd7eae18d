#include "orvctl/source/integration_cmd.h"

namespace orvctl::source {

Status IntegrationAddCmd::Run(const base::Env&, bool) const {
  return Fail("the integration add command is not available yet");
}

Status IntegrationUpdateCmd::Run(const base::Env&, bool) const {
  return Fail("the integration update command is not available yet");
}

Status IntegrationDeleteCmd::Run(const base::Env&, bool) const {
  return Fail("the integration delete command is not available yet");
}

}  // namespace orvctl::source
