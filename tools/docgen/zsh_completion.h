#pragma once

#include <string>

#include "orvctl/cli/parser.h"

namespace orvctl::docgen {

// A zsh completion script for `program`, to be autoloaded as _orvctl from a directory of $fpath:
// one _arguments call per command, with commands, aliases, sub-commands, flags and
// paths where an argument or flag value names one.
std::string ZshCompletion(const cli::Program& program);

}  // namespace orvctl::docgen
