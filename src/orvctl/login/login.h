#pragma once

#include <string>
#include <string_view>

#include "orvctl/api/auth_token.h"
#include "orvctl/api/records.h"
#include "orvctl/api/run_session.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::login {

// What a credential login yields.
struct Credentials {
  std::string access_token;
  std::string refresh_token;
  std::string api_url;
  std::string user_org;  // organisation name of the user who logged in
};

// What a token refresh yields.
struct RefreshedTokens {
  std::string access_token;   // the new access token
  std::string refresh_token;  // the refresh token that was sent
  std::string api_url;
};

// Logs in with e-mail and password: POST "<api_url>/login", tokens from the "access_token" and
// "refresh_token" cookies. A verbose session dumps the exchange with the secrets masked. Fails
// with "failed to execute request: ...", "failed to decode response: ...", "failed to extract
// tokens from response" (code 200 without both cookies) or "failed to login: wrong credentials"
// (any other code).
Result<Credentials> AuthenticateWithCreds(api::RunSession& session, const base::Deadline& deadline,
                                          std::string_view api_url, std::string_view email,
                                          std::string_view password);

// Exchanges the refresh token for a new access token: POST "<api_url>/token/refresh", never
// dumped, without Authorization or cookie. Fails like AuthenticateWithCreds, with "failed to
// extract token from response" when the "access_token" cookie is missing.
Result<RefreshedTokens> RefreshToken(api::RunSession& session, const base::Deadline& deadline,
                                     std::string_view api_url, std::string_view refresh_token);

// Fails with "email cannot be empty" for an e-mail that is blank.
Status validateEmail(std::string_view email);

// Logs in with `token` when it is not empty, else with e-mail and password, stores the outcome
// in the auth file and prints the success line. Fails with Session's or AuthenticateWithCreds's
// error, "invalid email: ...", "password cannot be empty", "failed to save token: ..." or
// "failed to save tokens: ...".
Status Login(api::RunSession& session, const base::Deadline& deadline, std::string_view email,
             std::string_view password, std::string_view token, std::string_view api_url);

}  // namespace orvctl::login
