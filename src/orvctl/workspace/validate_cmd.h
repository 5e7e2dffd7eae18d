#pragma once

#include <string>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::workspace {

// `orvctl validate [--format F] [--output FILE] [<path> ...]`; the paths arrive absolute (or "-").
struct ValidateCmd {
  std::vector<std::string> paths;
  std::string format = "text";
  std::string output;

  // Requires an initialised workspace around the working directory.
  Status BeforeResolve(const base::Env& env) const;
  // Validates and reports; fails only when the run cannot be completed.
  Status Run(const base::Env& env) const;
};

}  // namespace orvctl::workspace
