#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/http_client.h"

namespace orvctl::cli {

// The exit statuses of the program; the README, the man page and --help list them from here.
inline constexpr int kSuccessStatus = 0;        // the command did what was asked (or --help)
inline constexpr int kFailureStatus = 1;        // the command failed
inline constexpr int kPrecheckErrorStatus = 1;  // a pre-check failed
inline constexpr int kStartupErrorStatus = 2;   // the carried schema set does not load
inline constexpr int kUnknownResultStatus = 3;  // a wait for the lab could not know the result
inline constexpr int kNoLoginStatus = 4;        // no usable login: log in and try again
inline constexpr int kUsageErrorStatus = 80;    // command-line errors
inline constexpr int kTimedOutStatus = 124;     // a wait's time ran out (as timeout(1) ends)
inline constexpr int kInterruptedStatus = 130;  // SIGINT ended a wait (128 + its number)
inline constexpr int kTerminatedStatus = 143;   // SIGTERM ended a wait (128 + its number)

// The program against `env`, its requests sent through `http` (none when null): the command
// line `args` (without the program name) parsed, then the banner, the parser's help or error,
// the pre-checks and one command. Returns the exit status: 0 when the command did what was
// asked; 1 when it failed or a pre-check failed; 4 when it failed for want of a usable login; 80
// for command-line errors; 2 when the schema set does not load; for a wait for the lab, 3 when
// its result could not be known, 124 when its time ran out, 130 and 143 when SIGINT or SIGTERM
// ended it.
int Run(base::Env& env, const std::vector<std::string>& args,
        std::shared_ptr<base::HttpClient> http = nullptr);

// Run against the process: SystemEnv() and the libcurl HTTP client.
int Main(int argc, char** argv);

}  // namespace orvctl::cli
