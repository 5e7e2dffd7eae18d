#include "orvctl/sync/synchronization_cmd.h"

namespace orvctl::sync {

Status SynchronizationCmd::Run(const base::Env&, bool) const {
  return Fail("the synchronization command is not available yet");
}

}  // namespace orvctl::sync
