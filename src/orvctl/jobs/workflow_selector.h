#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::jobs {

// Every workflow the user can see, grouped by project, as the service lists them (GET
// "workflows" under the organisation, 15 s); with RawText::kKeep each workflow's latest job
// request keeps its text. Fails with "get workflows: <cause>".
Result<std::vector<api::ProjectWorkflows>> GetWorkflows(api::RunSession& session,
                                                        const base::Deadline& deadline,
                                                        const api::AuthToken& token,
                                                        api::RawText raw = api::RawText::kDrop);

// Settles on one workflow of the user's projects for one command run: the only one there is,
// the one named, or one the user picks on the terminal.
class Selector {
 public:
  // `raw` says whether the listing's job requests keep their text (GetWorkflows).
  Selector(api::RunSession& session, const base::Deadline& deadline, api::AuthToken token,
           std::string project_name, std::string workflow_name,
           api::RawText raw = api::RawText::kDrop);

  // The selected workflow record as the service sent it; fails with the messages listed in
  // workflow_selector.cc.
  Result<api::Kept<api::Workflow>> Select();

 private:
  Status fetchProjects();
  Status detectProject();
  Result<bool> findProjectByWorkflowName();
  Result<std::string> promptForProjectSelection(const std::vector<std::string>& candidates);
  void detectProjectFromGit();
  bool confirmProjectSelection(std::string_view url);
  Result<api::Kept<api::Workflow>> findWorkflowByName() const;
  Result<api::Kept<api::Workflow>> selectInteractively() const;
  Result<std::vector<const api::ProjectWorkflows*>> filterProjectsByName() const;
  void displayWorkflows(const std::vector<const api::ProjectWorkflows*>& candidates) const;
  Result<api::Kept<api::Workflow>> promptForWorkflow(
      const std::vector<const api::ProjectWorkflows*>& candidates) const;

  api::RunSession& session_;
  const base::Env& env_;
  base::Deadline deadline_;
  api::AuthToken token_;
  std::vector<api::ProjectWorkflows> projects_;
  std::string project_name_;
  std::string workflow_name_;
  api::RawText raw_;
};

// The workflow named by `project_name` and `workflow_name` (either may be empty), found or picked
// as Selector does; with RawText::kKeep its latest job request keeps its text.
Result<api::Kept<api::Workflow>> SelectWorkflow(api::RunSession& session,
                                                const base::Deadline& deadline,
                                                std::string_view project_name,
                                                std::string_view workflow_name,
                                                const api::AuthToken& token,
                                                api::RawText raw = api::RawText::kDrop);

// Where a typed pick points: project `project` and workflow `workflow`, both counted from 1.
struct WorkflowPick {
  std::int64_t project = 0;
  std::int64_t workflow = 0;
  friend bool operator==(const WorkflowPick&, const WorkflowPick&) = default;
};

// Reads a pick among `workflow_counts.size()` candidate projects holding that many workflows
// each: "j" with one candidate, "i.j" with several; text after the number(s) is ignored. Fails
// with "invalid selection, expected a number (e.g. 1)", "invalid selection, expected format:
// project.workflow (e.g. 1.2)", "invalid project number: <i>" or "invalid workflow number: <j>".
Result<WorkflowPick> parseWorkflowSelection(std::string_view answer,
                                            const std::vector<std::size_t>& workflow_counts);

}  // namespace orvctl::jobs
