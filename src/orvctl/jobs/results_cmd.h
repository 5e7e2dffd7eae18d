#pragma once

#include <string>

#include "orvctl/api/run_session.h"
#include "orvctl/base/command.h"
#include "orvctl/base/error.h"
#include "orvctl/jobs/lab_wait.h"

namespace orvctl::jobs {

// `orvctl results`: the latest job request of a workflow, as the workflow listing shows it.
struct ResultsCmd {
  std::string workflow;
  std::string project;
  bool json = false;
  LabFlags lab;

  Status Run(api::RunSession& session) const;
};

// The `results` command, run in `session`.
base::Command ResultsCommand(api::RunSession& session);

}  // namespace orvctl::jobs
