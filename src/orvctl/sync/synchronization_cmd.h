#pragma once

#include <string>

#include "orvctl/api/run_session.h"
#include "orvctl/base/command.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::sync {

// `orvctl synchronization` (alias `sync`).
struct SynchronizationCmd {
  std::string path = ".orvane";
  std::string remote = "origin";
  bool force = false;
  bool yes = false;        // answers the confirmation with yes
  std::string remote_url;  // which URL of the remote to use when it has several

  // The pre-check: a working copy around the current directory with `.orvane` at its root and a
  // remote "origin". Fails with "failed to get current directory: ..." or the check's error.
  Status BeforeResolve(const base::Env& env) const;
  Status Run(api::RunSession& session) const;
};

// The `synchronization` command (alias `sync`), run in `session`.
base::Command SynchronizationCommand(api::RunSession& session);

}  // namespace orvctl::sync
