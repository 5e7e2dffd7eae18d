#pragma once

#include <string>
#include <vector>

#include "orvctl/base/env.h"

namespace orvctl::cli {

// Exit statuses besides 0.
inline constexpr int kUsageErrorStatus = 80;    // command-line errors
inline constexpr int kPrecheckErrorStatus = 1;  // a pre-check failed
inline constexpr int kStartupErrorStatus = 2;   // the carried schema set does not load

// The program against `env`: banner, command line `args` (without the program name),
// pre-checks, one command. Returns the exit status: 0 after any command, also a failed one; 80
// for command-line errors; 1 for pre-check errors; 2 when the schema set does not load.
int Run(base::Env& env, const std::vector<std::string>& args);

// Run against the process: SystemEnv() with the libcurl HTTP client installed.
int Main(int argc, char** argv);

}  // namespace orvctl::cli
