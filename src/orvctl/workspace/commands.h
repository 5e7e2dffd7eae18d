#pragma once

#include "orvctl/base/command.h"
#include "orvctl/base/env.h"

namespace orvctl::workspace {

// The `init` command, run against `env`.
base::Command InitCommand(const base::Env& env);

// The `validate` command (alias `v`), run against `env`. Its report stands alone on standard
// output when --format names one and --output is standard output ("-").
base::Command ValidateCommand(const base::Env& env);

}  // namespace orvctl::workspace
