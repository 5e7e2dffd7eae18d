#include "orvctl/jobs/job_request_cmd.h"

namespace orvctl::jobs {

Status JobRequestCmd::Run(const base::Env&, bool) const {
  return Fail("the job command is not available yet");
}

}  // namespace orvctl::jobs
