#pragma once

#include <map>
#include <string>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::jobs {

// `orvctl job [<binaries> ...]`.
struct JobRequestCmd {
  std::map<std::string, std::string> binaries;  // template key -> path
  std::string workflow;
  std::string project;
  std::vector<std::string> partial_tests;

  Status Run(const base::Env& env, bool verbose) const;
};

}  // namespace orvctl::jobs
