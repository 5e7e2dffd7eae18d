#pragma once

#include <string>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::secrets {

// `orvctl secrets update <key> <value>`.
struct updateSecretsCmd {
  std::string key;
  std::string value;  // read from standard input when not given
  std::string workflow;
  std::string project;
  Status Run(const base::Env& env, bool verbose) const;
};

// `orvctl secrets get`.
struct getSecretsCmd {
  std::string workflow;
  std::string project;
  bool json = false;  // prints the workflow's record as one JSON document
  Status Run(const base::Env& env, bool verbose) const;
};

}  // namespace orvctl::secrets
