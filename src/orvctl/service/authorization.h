#pragma once

#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/service/request.h"

namespace orvctl::service {

// The AuthToken of this run from the auth file. An API token is used as it is; an access token
// that expires within 60 seconds is first refreshed and the auth file rewritten. Fails with
// "failed to load tokens: ..." ("...: not logged in" without an auth file), "failed to check
// token lifetime: ...", "failed to refresh tokens: ...", "received empty tokens after refresh"
// or "failed to save refreshed tokens: ...". A failed refresh leaves the auth file untouched.
Result<AuthToken> GetAuthorizationToken(const base::Env& env, const base::Deadline& deadline);

}  // namespace orvctl::service
