#pragma once

#include <string>

#include "orvctl/api/run_session.h"
#include "orvctl/base/command.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::files {

// `orvctl files`: the group, whose pre-check runs for every subcommand.
struct FilesCmd {
  // Requires an initialised workspace around the working directory.
  static Status BeforeResolve(const base::Env& env);
};

// `orvctl files add <name> <path>`.
struct addFilesCmd {
  std::string name;
  std::string path;
  bool config = false;     // creates the storage configuration without asking
  bool no_config = false;  // creates none, without asking
  Status Run(api::RunSession& session) const;
};

// `orvctl files get [<name>]`.
struct getFilesCmd {
  std::string name;
  bool json = false;  // prints the records as one JSON document
  Status Run(api::RunSession& session) const;
};

// `orvctl files update <files-name> <path>`.
struct updateFilesCmd {
  std::string files_name;
  std::string path;
  std::string name;
  Status Run(api::RunSession& session) const;
};

// `orvctl files delete <files-name>`.
struct deleteFilesCmd {
  std::string files_name;
  Status Run(api::RunSession& session) const;
};

// The `files` command with its subcommands, run in `session`.
base::Command FilesCommand(api::RunSession& session);

}  // namespace orvctl::files
