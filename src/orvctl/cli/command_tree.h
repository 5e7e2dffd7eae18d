#pragma once

#include "orvctl/api/run_session.h"
#include "orvctl/cli/parser.h"

namespace orvctl::cli {

// The root record: the global flag.
struct CLI {
  bool verbosity = false;
};

// The whole command tree, each command as its folder declares it, run in `session`; the global
// -v flag lands in `cli`.
Program BuildProgram(api::RunSession& session, CLI& cli);

}  // namespace orvctl::cli
