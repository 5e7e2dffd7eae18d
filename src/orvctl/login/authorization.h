#pragma once

#include <string>

#include "orvctl/api/auth_token.h"
#include "orvctl/api/run_session.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::login {

// The environment variable holding an API token that takes the place of the stored login.
inline constexpr char kTokenVariable[] = "ORVCTL_TOKEN";
// The environment variable holding the API base URL used with it; with a stored login it may only
// name the stored login's URL.
inline constexpr char kApiVariable[] = "ORVCTL_API";

// The AuthToken of this run, the login loader of its session (api::RunSession). API URLs are
// taken without a trailing slash. With ORVCTL_TOKEN set, that API token is used as after a token
// login, at ORVCTL_API (or the default API URL), with the organisation of the session's user;
// nothing is read from or written to disk. Otherwise it comes from the auth file: an API token is
// used as it is; an access token that expires within 60 seconds is first refreshed and the auth
// file rewritten. The stored tokens go only to the stored API URL: ORVCTL_API naming another one
// fails before anything is sent or written. Fails with "failed to load tokens: ..." ("...: not
// logged in" without an auth file), "the stored login is for <URL> and ORVCTL_API names <URL>:
// ...", "failed to check token lifetime: ...", "failed to refresh tokens: ...", "received empty
// tokens after refresh", "failed to save refreshed tokens: ...", "failed to use ORVCTL_TOKEN: the
// token holds a control character" (nothing sent) or "failed to use ORVCTL_TOKEN: ..." (the
// session check failed, asked through session.SessionUser). A failed refresh leaves the auth
// file untouched. Failures that leave no usable login have the kind kNoLogin.
Result<api::AuthToken> GetAuthorizationToken(api::RunSession& session);

// The line to print on standard error when ORVCTL_TOKEN hides a login stored in the auth file,
// else "".
std::string EnvironmentTokenNote(const base::Env& env);

}  // namespace orvctl::login
