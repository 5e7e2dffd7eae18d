#pragma once

#include <string_view>

#include "orvctl/api/json.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::login {

// The claims of a JSON Web Token, read without checking its signature. Fails unless the token
// has three dot-separated segments whose first two are base-64url JSON objects.
Result<api::Json> ReadTokenClaims(std::string_view token);

// True when the access token has expired or expires within the next 60 seconds of env.now().
// Fails with "failed to parse token: ..." for a token that is not a JSON Web Token, and with
// "invalid exp claim in token" when its "exp" is missing or not a number.
Result<bool> TokenLifetime(const base::Env& env, std::string_view access_token);

}  // namespace orvctl::login
