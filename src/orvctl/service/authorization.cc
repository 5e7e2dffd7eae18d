#include "orvctl/service/authorization.h"

#include "orvctl/service/login.h"
#include "orvctl/service/token_lifetime.h"
#include "orvctl/service/token_store.h"

namespace orvctl::service {

Result<AuthToken> GetAuthorizationToken(const base::Env& env, const base::Deadline& deadline) {
  auto limit = deadline.Narrow(base::kRequestTimeout);
  auto store = LoadTokens(env);
  if (!store) return FailWrap("failed to load tokens", store.error());
  // Only a pure token login skips the expiry check: a store that also holds an access token is
  // a credential login, and its refresh clears the user token.
  if (!store->user_token.empty() && store->access_token.empty() && store->refresh_token.empty()) {
    return AuthToken{store->user_token, store->api_url, store->user_org};
  }
  auto expiring = TokenLifetime(env, store->access_token);
  if (!expiring) return FailWrap("failed to check token lifetime", expiring.error());
  if (!*expiring) return AuthToken{store->access_token, store->api_url, store->user_org};

  auto refreshed = RefreshToken(env, limit, store->api_url, store->refresh_token);
  if (!refreshed) return FailWrap("failed to refresh tokens", refreshed.error());
  if (refreshed->access_token.empty() || refreshed->refresh_token.empty()) {
    return Fail("received empty tokens after refresh");
  }
  if (auto saved = SaveTokens(env, refreshed->access_token, refreshed->refresh_token, "",
                              store->user_org, store->api_url);
      !saved) {
    return FailWrap("failed to save refreshed tokens", saved.error());
  }
  return AuthToken{refreshed->access_token, store->api_url, store->user_org};
}

}  // namespace orvctl::service
