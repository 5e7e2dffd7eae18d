#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/api/run_session.h"
#include "orvctl/base/command.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::source {

// Flags shared by `integration add` and `integration update`.
struct IntegrationFlags {
  bool public_ = false;
  std::string source;
  std::string remote;
  std::int64_t github_installation_id = 0;
  std::string gitlab_auth;
  std::string gerrit_auth;
  bool http = false;
  std::int64_t port = 0;
};

// `orvctl integration add`.
struct IntegrationAddCmd : IntegrationFlags {
  Status Run(api::RunSession& session) const;
};

// `orvctl integration update`.
struct IntegrationUpdateCmd : IntegrationFlags {
  Status Run(api::RunSession& session) const;
};

// `orvctl integration delete`.
struct IntegrationDeleteCmd {
  Status Run(api::RunSession& session) const;
};

// Lists the non-preset projects under "Select the project to <verb>:" and returns the one whose
// number (from 1) the user answers. Fails with "failed to get existing projects: ...", "no
// projects found" (an empty list, before any output), "failed to read input" or "invalid index,
// must be between 1 and <count>".
Result<api::Project> getProject(api::RunSession& session, const base::Deadline& deadline,
                                const api::AuthToken& token, std::string_view verb);

// The `integration` command with its subcommands (`add` by default), run in `session`.
base::Command IntegrationCommand(api::RunSession& session);

}  // namespace orvctl::source
