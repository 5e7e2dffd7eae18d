#include "orvctl/login/authorization.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"
#include "orvctl/login/login.h"
#include "orvctl/login/token_lifetime.h"
#include "orvctl/login/token_store.h"

namespace orvctl::login {

// Programs that the process starts must not inherit the token (base::SystemEnv takes these out).
static_assert(std::ranges::find(base::kCredentialVariables, std::string_view(kTokenVariable)) !=
              base::kCredentialVariables.end());

namespace {

std::string environmentToken(const base::Env& env) {
  return std::string(base::TrimSpace(env.Getenv(kTokenVariable)));
}

// The API base URL set in the environment, without a trailing slash; "" when none is set.
std::string environmentApi(const base::Env& env) {
  return std::string(base::WithoutTrailingSlash(base::TrimSpace(env.Getenv(kApiVariable))));
}

// The login that ORVCTL_TOKEN gives: as a token login, the organisation is the session user's.
Result<api::AuthToken> environmentLogin(api::RunSession& session, std::string token) {
  // A control character would break the header block or change what the header says; nothing
  // is sent with such a token.
  if (base::HasControlCharacter(token)) {
    return Fail("failed to use ORVCTL_TOKEN: the token holds a control character");
  }
  std::string api = environmentApi(session.env());
  if (api.empty()) api = base::WithoutTrailingSlash(ORVCTL_DEFAULT_API);
  api::AuthToken auth{std::move(token), std::move(api), ""};
  auto user = session.SessionUser(auth);
  if (!user) return FailWrap("failed to use ORVCTL_TOKEN", user.error());
  auth.user_org = user->organization.name;
  return auth;
}

// A stored login that cannot be used: logging in again writes a new one.
Error noLogin(std::string_view prefix, Error cause) {
  return Wrap(prefix, std::move(cause)).WithKind(ErrorKind::kNoLogin);
}

}  // namespace

Result<api::AuthToken> GetAuthorizationToken(api::RunSession& session) {
  const base::Env& env = session.env();
  auto limit = base::Deadline::In(base::kRequestTimeout);
  if (std::string token = environmentToken(env); !token.empty()) {
    return environmentLogin(session, std::move(token));
  }
  auto store = LoadTokens(env);
  if (!store) return Fail(noLogin("failed to load tokens", store.error()));
  // Stored tokens go only to the service that issued them: ORVCTL_API naming another one gets
  // nothing, not even the refresh token, and the auth file stays as it is.
  const std::string& api_url = store->api_url;
  if (std::string asked = environmentApi(env); !asked.empty() && asked != api_url) {
    std::string stored = base::RedactURL(api_url);
    std::string named = base::RedactURL(asked);
    return Fail(Error(
        fmt::format(
            "the stored login is for {} and ORVCTL_API names {}: set ORVCTL_TOKEN to an API token for {}, or log in there with \"orvctl login --api {}\"",
            stored, named, named, named),
        ErrorKind::kNoLogin));
  }
  // Only a pure token login skips the expiry check: a store that also holds an access token is
  // a credential login, and its refresh clears the user token.
  if (!store->user_token.empty() && store->access_token.empty() && store->refresh_token.empty()) {
    return api::AuthToken{store->user_token, api_url, store->user_org};
  }
  auto expiring = TokenLifetime(env, store->access_token);
  if (!expiring) return Fail(noLogin("failed to check token lifetime", expiring.error()));
  if (!*expiring) return api::AuthToken{store->access_token, api_url, store->user_org};

  auto refreshed = RefreshToken(session, limit, api_url, store->refresh_token);
  if (!refreshed) return FailWrap("failed to refresh tokens", refreshed.error());
  if (refreshed->access_token.empty() || refreshed->refresh_token.empty()) {
    return Fail(Error("received empty tokens after refresh", ErrorKind::kNoLogin));
  }
  if (auto saved = SaveTokens(env, refreshed->access_token, refreshed->refresh_token, "",
                              store->user_org, store->api_url);
      !saved) {
    return FailWrap("failed to save refreshed tokens", saved.error());
  }
  return api::AuthToken{refreshed->access_token, api_url, store->user_org};
}

std::string EnvironmentTokenNote(const base::Env& env) {
  if (environmentToken(env).empty()) return "";
  auto path = AuthFileLocation(env);
  if (!path) return "";
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return "";
  return fmt::format("ORVCTL_TOKEN is set: the login stored in {} is not used\n", path->string());
}

}  // namespace orvctl::login
