#pragma once

#include <filesystem>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::workspace {

// Writes `.orvane/storage/<name>/storage.yaml` ("name: <name>\nuri: orvctl://<name>\n") in the
// working copy around the working directory, creating its directories and replacing an earlier
// file; returns the file's path. Fails with the error of GetGitRoot, "invalid storage name ...",
// "failed to create directory: <cause>" or "failed to write storage configuration: <cause>".
Result<std::filesystem::path> CreateStorageConfiguration(const base::Env& env,
                                                         std::string_view name);

}  // namespace orvctl::workspace
