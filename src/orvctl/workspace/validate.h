#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/workspace/validate_report.h"

namespace orvctl::workspace {

// Validates the workspace documents at `path` (a file, a ".orvane" directory, or a tree holding
// ".orvane" directories; empty for the root of the working tree around the working directory)
// and prints the results to env.out. Invalid documents are reported, not returned; fails only
// when the run cannot be completed (a path, file or directory that cannot be read). Up to
// `threads` documents are checked at once (0: as many as there are usable CPUs, at most 8); the
// output is the same for every count.
Status Validate(const base::Env& env, std::string_view path, unsigned threads = 0);

// What a validate run checks and how it reports.
struct ValidateOptions {
  // Files and directories, each checked as Validate checks one, in this order; none stands for
  // the root of the working tree around the working directory.
  std::vector<std::string> paths;
  ReportFormat format = ReportFormat::kText;
  // With a format other than text: the file the report is written to, the text going to env.out
  // as usual. Empty: the report goes to env.out, and nothing else does.
  std::string output;
  unsigned threads = 0;
};

// Checks the documents at every path and reports them. Gives whether every document checked was
// valid; fails as Validate does, or when the report cannot be written.
Result<bool> ValidatePaths(const base::Env& env, const ValidateOptions& options);

// Largest document validated; a bigger file is reported as invalid without being read.
inline constexpr std::size_t kMaxDocumentSize = std::size_t{4} * 1024 * 1024;

}  // namespace orvctl::workspace
