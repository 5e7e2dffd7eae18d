#pragma once

#include <string>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::workspace {

// `orvctl validate [<path>]`; `path` arrives absolute (or "-").
struct ValidateCmd {
  std::string path;

  // Requires an initialised workspace around the working directory.
  Status BeforeResolve(const base::Env& env) const;
  // Validates and prints; fails only when the run cannot be completed.
  Status Run(const base::Env& env) const;
};

}  // namespace orvctl::workspace
