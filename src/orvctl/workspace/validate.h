#pragma once

#include <cstddef>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::workspace {

// Validates the workspace documents at `path` (a file, a ".orvane" directory, or a tree holding
// ".orvane" directories; empty for the root of the working tree around the working directory)
// and prints the results to env.out. Invalid documents are reported, not returned; fails only
// when the run cannot be completed (a path, file or directory that cannot be read). Up to
// `threads` documents are checked at once (0: as many as there are usable CPUs, at most 8); the
// output is the same for every count.
Status Validate(const base::Env& env, std::string_view path, unsigned threads = 0);

// Largest document validated; a bigger file is reported as invalid without being read.
inline constexpr std::size_t kMaxDocumentSize = std::size_t{4} * 1024 * 1024;

}  // namespace orvctl::workspace
