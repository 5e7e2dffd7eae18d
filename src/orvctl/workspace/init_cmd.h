#pragma once

#include <string>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::workspace {

// `orvctl init [<workflow-name>]`.
struct InitCmd {
  std::string workflow_name;
  bool no_templates = false;
  bool force = false;

  // Requires the working directory to lie inside a git working copy.
  Status BeforeResolve(const base::Env& env) const;
  // Creates the workspace and prints the success line.
  Status Run(const base::Env& env) const;
};

}  // namespace orvctl::workspace
