#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_service.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {

struct FakeWorkflow {
  std::string name;
  bool disabled = false;
  std::vector<std::string> secrets;
  // Its "latest_job_request" as JSON text, "" for none.
  std::string latest_job_request;
};

struct FakeProject {
  std::string url;
  std::vector<FakeWorkflow> workflows;
  bool preset = false;
};

// The identifier the workflow list gives workflow `workflow` of project `project` (both from 0,
// below 10).
std::string WorkflowId(int project, int workflow);

// The service's answer listing `projects` as the user's workflows.
std::string WorkflowListing(const std::vector<FakeProject>& projects);

// A logged-in user (API token "api-token", organisation "Acme") against a fake service that
// lists `projects` as the user's workflows.
class WorkflowService {
 public:
  // With `tls`, the fake service speaks TLS with that certificate.
  explicit WorkflowService(const std::optional<TlsFiles>& tls = std::nullopt);

  void SetProjects(const std::vector<FakeProject>& projects);
  // Runs orvctl in `cwd` (a directory outside any repository by default) with `input` on its
  // standard input; the banner is cut from the output.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::filesystem::path& cwd = {}) const;
  // The requests received for `method` `path`.
  std::vector<RecordedRequest> Received(const std::string& method, const std::string& path) const;

  FakeService fake;
  TempDir home;
  // Further environment of the runs, beside HOME.
  std::map<std::string, std::string> env;
  // Run with standard error on a pseudo-terminal.
  bool stderr_tty = false;
};

}  // namespace orvctl::testing
