#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::workspace {

// The value of --output that stands for standard output, and its default.
inline constexpr std::string_view kStandardOutput = "-";

// `orvctl validate [--format F] [--output FILE] [<path> ...]`; the paths arrive absolute (or "-").
struct ValidateCmd {
  std::vector<std::string> paths;
  std::string format = "text";
  std::string output{kStandardOutput};  // kStandardOutput, or the file the report goes to

  // Requires an initialised workspace around the working directory.
  Status BeforeResolve(const base::Env& env) const;
  // Validates and reports; fails only when the run cannot be completed, or checks nothing.
  Status Run(const base::Env& env) const;
};

}  // namespace orvctl::workspace
