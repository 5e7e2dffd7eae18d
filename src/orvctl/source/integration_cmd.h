#pragma once

#include <cstdint>
#include <string>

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
  Status Run(const base::Env& env, bool verbose) const;
};

// `orvctl integration update`.
struct IntegrationUpdateCmd : IntegrationFlags {
  Status Run(const base::Env& env, bool verbose) const;
};

// `orvctl integration delete`.
struct IntegrationDeleteCmd {
  Status Run(const base::Env& env, bool verbose) const;
};

}  // namespace orvctl::source
