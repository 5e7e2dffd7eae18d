#pragma once

#include <string>

#include "orvctl/api/run_session.h"
#include "orvctl/base/env.h"

namespace orvctl::cli {

// The user half of the banner: "Logged in as <email>" (e-mail in green) or "Not authorized". It
// asks the session, so the run's one session check serves the banner and the command alike.
std::string PrintUser(api::RunSession& session);

// The repository half: "in <first remote URL><@ and 7 hex digits of HEAD>", or "".
std::string PrintRepo(const base::Env& env);

// Writes the banner line and an empty line. Never fails.
void PrintBanner(api::RunSession& session);

}  // namespace orvctl::cli
