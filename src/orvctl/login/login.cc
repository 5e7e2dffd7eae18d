/*
 * Obtains a login from the service in one of three ways: an e-mail and password, an API token, or
 * a refresh token. Both exchanges post JSON through the same helper, judge the answer by its
 * envelope code and only then take tokens from the response cookies. Login chooses between token
 * and password, and saves and prints only after the service has accepted what was given.
 * RefreshToken writes nothing itself: GetAuthorizationToken calls it and stores the result.
 */
#include "orvctl/login/login.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/api/call.h"
#include "orvctl/base/color.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"
#include "orvctl/http/cookies.h"
#include "orvctl/login/records.h"
#include "orvctl/login/token_store.h"

namespace orvctl::login {

namespace {

// A JSON POST of the login exchanges: no credential but what the body carries.
api::Request jsonPost(std::string url, std::string body, api::Dump dump) {
  // RefreshToken runs while GetAuthorizationToken is still working out the run's token, so these
  // requests cannot depend on one.
  return {.method = "POST",
          .url = std::move(url),
          .credential = api::Credential::kNone,
          .content_type = "application/json",
          .body = std::move(body),
          .dump = dump};
}

}  // namespace

Result<Credentials> AuthenticateWithCreds(api::RunSession& session, const base::Deadline& deadline,
                                          std::string_view api_url, std::string_view email,
                                          std::string_view password) {
  auto body = api::EncodeJson(PostLoginRequest{std::string(email), std::string(password)});
  if (!body) return FailWrap("failed to marshal body", body.error());
  // The envelope decides, whatever the HTTP status.
  api::Answer<Auth> answer;
  // The path is appended as it stands, so api_url must come without a trailing slash: one ending
  // in "/" would give "//login".
  if (auto done =
          api::Call(session, deadline.Narrow(base::kRequestTimeout),
                    jsonPost(fmt::format("{}/login", api_url), std::move(*body), api::Dump::kWhole),
                    api::kLoginAnswer, answer);
      !done) {
    return Fail(done.error());
  }
  // Refused credentials leave no usable login: the user has to try again.
  if (answer.envelope.code != 200) {
    return Fail(Error("failed to login: wrong credentials", ErrorKind::kNoLogin));
  }
  auto access = http::ResponseCookie(answer.headers, "access_token");
  auto refresh = http::ResponseCookie(answer.headers, "refresh_token");
  // An empty cookie counts as a missing one. Both tokens are required because an access token
  // stored alone could not be renewed once it expires.
  if (!access || access->empty() || !refresh || refresh->empty()) {
    return Fail("failed to extract tokens from response");
  }
  return Credentials{*access, *refresh, std::string(api_url),
                     answer.envelope.data.user.organization.name};
}

Result<RefreshedTokens> RefreshToken(api::RunSession& session, const base::Deadline& deadline,
                                     std::string_view api_url, std::string_view refresh_token) {
  auto body = api::EncodeJson(PostRefreshRequest{std::string(refresh_token)});
  if (!body) return FailWrap("failed to marshal body", body.error());
  // Never dumped: both the request and the answer carry tokens.
  api::Answer<std::string> answer;
  if (auto done = api::Call(
          session, deadline.Narrow(base::kRequestTimeout),
          jsonPost(fmt::format("{}/token/refresh", api_url), std::move(*body), api::Dump::kNever),
          api::kLoginAnswer, answer);
      !done) {
    return Fail(done.error());
  }
  // A refused refresh leaves no usable login: the user has to log in again.
  if (answer.envelope.code != 200) {
    // The user sees this behind the caller's prefix: "failed to refresh tokens: failed to login:
    // wrong credentials".
    return Fail(Error("failed to login: wrong credentials", ErrorKind::kNoLogin));
  }
  auto access = http::ResponseCookie(answer.headers, "access_token");
  if (!access || access->empty()) return Fail("failed to extract token from response");
  // Only the access token is new. The refresh token that was sent is handed back so that the
  // caller can save the pair together.
  return RefreshedTokens{*access, std::string(refresh_token), std::string(api_url)};
}

Status validateEmail(std::string_view email) {
  // Only blankness is tested: "  " trims to nothing and fails, while "bob" passes and is left for
  // the service to judge.
  if (base::TrimSpace(email).empty()) return Fail("email cannot be empty");
  return Ok();
}

Status Login(api::RunSession& session, const base::Deadline& deadline, std::string_view email,
             std::string_view password, std::string_view token, std::string_view api_url) {
  const base::Env& env = session.env();
  // A token wins over an e-mail and password given with it, which are then neither checked nor
  // sent.
  if (!token.empty()) {
    // The token being logged in with is not the run's: its session is asked on its own.
    api::AuthToken probe{std::string(token), std::string(api_url), ""};
    auto user = api::Session(session, deadline, probe);
    if (!user) return Fail(user.error());
    // Saved only after the session check, so a refused token leaves the auth file as it was. The
    // empty access and refresh tokens mark a pure token login, which GetAuthorizationToken uses
    // without an expiry check.
    if (auto saved = SaveTokens(env, "", "", token, user->organization.name, api_url); !saved) {
      return FailWrap("failed to save token", saved.error());
    }
    *env.out << fmt::format("Token login successful for API '{}'\n",
                            base::Paint(env, base::Color::kGreen, base::RedactURL(api_url)));
    env.out->flush();
    return Ok();
  }
  if (auto valid = validateEmail(email); !valid) return FailWrap("invalid email", valid.error());
  if (password.empty()) return Fail("password cannot be empty");
  auto credentials = AuthenticateWithCreds(session, deadline, api_url, email, password);
  if (!credentials) return Fail(credentials.error());
  if (auto saved = SaveTokens(env, credentials->access_token, credentials->refresh_token, "",
                              credentials->user_org, api_url);
      !saved) {
    return FailWrap("failed to save tokens", saved.error());
  }
  *env.out << fmt::format("Login successful as '{}'\n",
                          base::Paint(env, base::Color::kGreen, email));
  env.out->flush();
  return Ok();
}

}  // namespace orvctl::login
