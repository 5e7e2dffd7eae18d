#pragma once

#include <string>

#include "orvctl/api/run_session.h"
#include "orvctl/base/command.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::secrets {

// `orvctl secrets update <key> <value>`.
struct updateSecretsCmd {
  std::string key;
  std::string value;  // read from standard input when not given
  std::string workflow;
  std::string project;
  Status Run(api::RunSession& session) const;
};

// `orvctl secrets get`.
struct getSecretsCmd {
  std::string workflow;
  std::string project;
  bool json = false;  // prints the workflow's record as one JSON document
  Status Run(api::RunSession& session) const;
};

// The `secrets` command with its subcommands, run in `session`.
base::Command SecretsCommand(api::RunSession& session);

}  // namespace orvctl::secrets
