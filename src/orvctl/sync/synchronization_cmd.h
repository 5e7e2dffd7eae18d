#pragma once

#include <string>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::sync {

// `orvctl synchronization` (alias `sync`).
struct SynchronizationCmd {
  std::string path = ".orvane";
  std::string remote = "origin";
  bool force = false;

  Status Run(const base::Env& env, bool verbose) const;
};

}  // namespace orvctl::sync
