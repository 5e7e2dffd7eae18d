#pragma once

#include <string>

#include "orvctl/api/records.h"

// The records of the login exchanges.
namespace orvctl::login {

// Data of the login answer.
struct Auth {
  std::string token;
  api::User user;
  friend bool operator==(const Auth&, const Auth&) = default;
};

struct PostLoginRequest {
  std::string email;
  std::string password;
};

struct PostRefreshRequest {
  std::string refresh_token;
};

}  // namespace orvctl::login
