#pragma once

#include <string>

#include "orvctl/cli/parser.h"

namespace orvctl::docgen {

// A fish completion script for `program`: `complete` commands conditioned on the command that the
// words before the cursor select, for commands, aliases, sub-commands, flags and paths where an
// argument or flag value names one.
std::string FishCompletion(const cli::Program& program);

}  // namespace orvctl::docgen
