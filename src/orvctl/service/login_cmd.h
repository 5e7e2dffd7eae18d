#pragma once

#include <string>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::service {

// `orvctl login [<email> [<password>]]`.
struct LoginCmd {
  std::string email;
  std::string password;
  std::string token;
  std::string api;

  // Logs in and stores the tokens; `verbose` is the global -v flag.
  Status Run(const base::Env& env, bool verbose) const;
};

}  // namespace orvctl::service
