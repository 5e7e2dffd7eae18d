#pragma once

#include <string>

#include "orvctl/cli/parser.h"

namespace orvctl::docgen {

// A bash completion script for `program`: a function _orvctl bound with `complete -F`, which
// completes commands, aliases, sub-commands and flags, and paths where an argument or flag value
// names one. It reads COMP_WORDS and COMP_CWORD only and needs none of the bash-completion
// package's helpers.
std::string BashCompletion(const cli::Program& program);

}  // namespace orvctl::docgen
