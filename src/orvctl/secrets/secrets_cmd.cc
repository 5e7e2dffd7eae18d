#include "orvctl/secrets/secrets_cmd.h"

namespace orvctl::secrets {

Status updateSecretsCmd::Run(const base::Env&, bool) const {
  return Fail("the secrets update command is not available yet");
}

Status getSecretsCmd::Run(const base::Env&, bool) const {
  return Fail("the secrets get command is not available yet");
}

}  // namespace orvctl::secrets
