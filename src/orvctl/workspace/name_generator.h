#pragma once

#include <string>

#include "orvctl/base/env.h"

namespace orvctl::workspace {

// A workflow name "<adjective>-<noun>" drawn uniformly from two lists of 20 words with
// env.random, such as "quantum-matrix". Never fails.
std::string generateName(const base::Env& env);

}  // namespace orvctl::workspace
