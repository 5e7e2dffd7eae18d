#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/api/run_session.h"
#include "orvctl/base/command.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/ulid.h"
#include "orvctl/jobs/lab_wait.h"

namespace orvctl::jobs {

// `orvctl job [<binaries> ...]`.
struct JobRequestCmd {
  std::map<std::string, std::string> binaries;  // template key -> path or URI
  std::string workflow;
  std::string project;
  std::vector<std::string> partial_tests;
  LabFlags lab;

  Status Run(api::RunSession& session) const;
};

// What a job post started: the workflow, the request its listing showed before the post, and the
// binaries posted, by which the new request is recognised.
struct StartedJob {
  base::Ulid workflow_id;
  std::string workflow_name;
  std::optional<base::Ulid> baseline;
  std::map<std::string, std::string> binaries;
};

// The `job` command, run in `session`.
base::Command JobCommand(api::RunSession& session);

// The workflow chosen by SelectWorkflow, printed as selected; fails with its errors or with
// "workflow <name> is disabled".
Result<api::Workflow> selectAndValidateWorkflow(api::RunSession& session,
                                                const base::Deadline& deadline,
                                                std::string_view project, std::string_view workflow,
                                                const api::AuthToken& token);

// The whole job request under one 300 s deadline: lists the binaries, selects the workflow and
// the tests, uploads the binaries and posts the job; returns what it started. Fails with the
// steps' errors, "failed to post job request: <cause>" or "failed to post job request:
// <service's error text>".
Result<StartedJob> TriggerJobRequest(api::RunSession& session, const base::Deadline& deadline,
                                     const std::map<std::string, std::string>& binaries,
                                     std::string_view project, std::string_view workflow,
                                     const api::AuthToken& token,
                                     const std::vector<std::string>& tests);

}  // namespace orvctl::jobs
