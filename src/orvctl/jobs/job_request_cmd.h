#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/service/records.h"
#include "orvctl/service/request.h"

namespace orvctl::jobs {

// `orvctl job [<binaries> ...]`.
struct JobRequestCmd {
  std::map<std::string, std::string> binaries;  // template key -> path or URI
  std::string workflow;
  std::string project;
  std::vector<std::string> partial_tests;

  Status Run(const base::Env& env, bool verbose) const;
};

// The workflow chosen by SelectWorkflow, printed as selected; fails with its errors or with
// "workflow <name> is disabled".
Result<service::Workflow> selectAndValidateWorkflow(const base::Env& env,
                                                    const base::Deadline& deadline, bool verbose,
                                                    std::string_view project,
                                                    std::string_view workflow,
                                                    const service::AuthToken& token);

// The whole job request under one 300 s deadline: lists the binaries, selects the workflow and
// the tests, uploads the binaries and posts the job. Fails with the steps' errors, "failed to
// post job request: <cause>" or "failed to post job request: <service's error text>".
Status TriggerJobRequest(const base::Env& env, const base::Deadline& deadline, bool verbose,
                         const std::map<std::string, std::string>& binaries,
                         std::string_view project, std::string_view workflow,
                         const service::AuthToken& token, const std::vector<std::string>& tests);

}  // namespace orvctl::jobs
