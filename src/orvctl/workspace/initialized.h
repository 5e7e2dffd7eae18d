#pragma once

#include <filesystem>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::workspace {

// The workspace pre-check: `.orvane` at the root of the git repository around `start` and a
// remote named "origin".
Status checkIfDirectoryIsInitialized(const base::Env& env, const std::filesystem::path& start);

}  // namespace orvctl::workspace
