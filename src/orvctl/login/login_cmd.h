#pragma once

#include <string>

#include "orvctl/api/run_session.h"
#include "orvctl/base/command.h"
#include "orvctl/base/error.h"

namespace orvctl::login {

// `orvctl login [<email> [<password>]]`.
struct LoginCmd {
  std::string email;
  std::string password;
  std::string token;
  std::string api;

  // Logs in and stores the tokens; the session gives the client and the -v flag.
  Status Run(api::RunSession& session) const;
};

// The `login` command, run in `session`.
base::Command LoginCommand(api::RunSession& session);

}  // namespace orvctl::login
