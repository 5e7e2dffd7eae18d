#pragma once

#include <string>

#include "orvctl/base/env.h"

namespace orvctl::cli {

// The user half of the banner: "Logged in as <email>" (e-mail in green) or "Not authorized".
std::string PrintUser(const base::Env& env);

// The repository half: "in <first remote URL><@ and 7 hex digits of HEAD>", or "".
std::string PrintRepo(const base::Env& env);

// Writes the banner line and an empty line. Never fails.
void PrintBanner(const base::Env& env);

}  // namespace orvctl::cli
