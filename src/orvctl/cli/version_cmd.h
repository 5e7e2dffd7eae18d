#pragma once

#include "orvctl/base/command.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::cli {

// The version text of this build ("unstable" unless the build sets one).
const char* VersionText();

// `orvctl version`: prints "Orvane CLI <version>" with the version in magenta.
struct VersionCmd {
  Status Run(const base::Env& env) const;
};

// The `version` command, run against `env`.
base::Command VersionCommand(const base::Env& env);

}  // namespace orvctl::cli
