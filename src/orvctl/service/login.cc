/*
 * Signs a user in over HTTP and renews or checks existing logins. Login takes one of two paths: a
 * given API token is tried out through Session and saved by itself, otherwise e-mail and password
 * go to AuthenticateWithCreds and the two tokens it returns are saved. RefreshToken stands apart
 * from both and leaves saving to its caller. The three request functions share one pattern: send
 * under a narrowed deadline, decode the body into an envelope, and let the envelope's code decide.
 * Failures come back as values, and nothing is stored before the service has accepted the login.
 */
#include "orvctl/service/login.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"
#include "orvctl/service/cookies.h"
#include "orvctl/service/dump.h"
#include "orvctl/service/token_store.h"

namespace orvctl::service {

namespace {

// Takes both strings by value and moves them in, so a body just encoded by the caller is not
// copied again.
base::HttpRequest jsonPost(std::string url, std::string body) {
  base::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = std::move(body);
  return request;
}

}  // namespace

// The tokens are taken from the answer's cookies, not from its JSON body; the body supplies only
// the code and the organization name that goes into the credentials.
Result<Credentials> AuthenticateWithCreds(const base::Env& env, const base::Deadline& deadline,
                                          bool verbose, std::string_view api_url,
                                          std::string_view email, std::string_view password) {
  // The caller's deadline is left untouched; only this request runs under the narrowed one.
  auto limit = deadline.Narrow(base::kRequestTimeout);
  auto body = EncodeJson(PostLoginRequest{std::string(email), std::string(password)});
  if (!body) return FailWrap("failed to marshal body", body.error());
  base::HttpRequest request = jsonPost(fmt::format("{}/login", api_url), std::move(*body));
  // Checked before the dump, so that a request that cannot be sent is not printed either.
  if (!env.http) return FailWrap("failed to create request", Error("no HTTP client"));
  if (verbose) {
    if (auto dumped = DumpRequest(env, request, true); !dumped) return Fail(dumped.error());
  }
  auto response = env.http->Do(request, limit);
  if (!response) return FailWrap("failed to execute request", response.error());
  // Dumped before decoding, so that an answer that is no valid envelope can still be seen with -v.
  // A failing dump ends the login.
  if (verbose) {
    if (auto dumped = DumpResponse(env, *response, true); !dumped) return Fail(dumped.error());
  }
  // The envelope decides, whatever the HTTP status.
  Response<Auth> envelope;
  if (auto decoded = DecodeEnvelope(response->body, envelope); !decoded) {
    return FailWrap("failed to decode response", decoded.error());
  }
  // A refused refresh leaves no usable login: the user has to log in again.
  if (envelope.code != 200) {
    // The kind lets a caller tell "no valid login" from other failures; LoginCmd::Run replaces it
    // with kFailed, since the user is already logging in.
    return Fail(Error("failed to login: wrong credentials", ErrorKind::kNoLogin));
  }
  auto access = ResponseCookie(response->headers, "access_token");
  auto refresh = ResponseCookie(response->headers, "refresh_token");
  // A cookie that is present but empty counts as missing, and one token without the other is not
  // accepted as a login.
  if (!access || access->empty() || !refresh || refresh->empty()) {
    return Fail("failed to extract tokens from response");
  }
  return Credentials{*access, *refresh, std::string(api_url), envelope.data.user.organization.name};
}

// The result pairs the new access token with the refresh token that was passed in. There is no
// verbose parameter, in line with the rule below that nothing here is dumped.
Result<RefreshedTokens> RefreshToken(const base::Env& env, const base::Deadline& deadline,
                                     std::string_view api_url, std::string_view refresh_token) {
  auto limit = deadline.Narrow(base::kRequestTimeout);
  auto body = EncodeJson(PostRefreshRequest{std::string(refresh_token)});
  if (!body) return FailWrap("failed to marshal body", body.error());
  // Never dumped: both the request and the answer carry tokens.
  base::HttpRequest request = jsonPost(fmt::format("{}/token/refresh", api_url), std::move(*body));
  if (!env.http) return FailWrap("failed to create request", Error("no HTTP client"));
  auto response = env.http->Do(request, limit);
  if (!response) return FailWrap("failed to execute request", response.error());
  // The data is never read here; only the envelope's code and the access_token cookie matter.
  Response<std::string> envelope;
  if (auto decoded = DecodeEnvelope(response->body, envelope); !decoded) {
    return FailWrap("failed to decode response", decoded.error());
  }
  // A refused refresh leaves no usable login: the user has to log in again.
  if (envelope.code != 200) {
    return Fail(Error("failed to login: wrong credentials", ErrorKind::kNoLogin));
  }
  auto access = ResponseCookie(response->headers, "access_token");
  if (!access || access->empty()) return Fail("failed to extract token from response");
  return RefreshedTokens{*access, std::string(refresh_token), std::string(api_url)};
}

// Returns the user the token belongs to, which also proves that the service accepts the token;
// Login relies on this for its token path.
Result<User> Session(const base::Env& env, const base::Deadline& deadline, bool verbose,
                     const AuthToken& token) {
  auto limit = deadline.Narrow(base::kRequestTimeout);
  auto response =
      SendWithToken(env, limit, verbose, "GET", fmt::format("{}/session", token.api_url), token, "",
                    DumpBody::kYes, StatusRules::kNotFoundOnly);
  if (!response) return Fail(response.error());
  Response<User> envelope;
  if (auto decoded = DecodeEnvelope(response->body, envelope); !decoded) {
    // The HTTP status goes along with the decoding error, because a refusal may arrive with a body
    // that is no envelope.
    return Fail(UnauthorizedAware(response->status, decoded.error()));
  }
  // A body that decodes can still report a refusal in its code, so this must pass before the data
  // is used.
  if (auto checked = checkStatusCode(envelope); !checked) return Fail(checked.error());
  return envelope.data;
}

// Rejects only blank input: "  " fails while "abc" passes, and the service judges the rest.
Status validateEmail(std::string_view email) {
  if (base::TrimSpace(email).empty()) return Fail("email cannot be empty");
  return Ok();
}

Status Login(const base::Env& env, const base::Deadline& deadline, bool verbose,
             std::string_view email, std::string_view password, std::string_view token,
             std::string_view api_url) {
  // A token wins over e-mail and password, which are then neither checked nor sent.
  if (!token.empty()) {
    AuthToken probe{std::string(token), std::string(api_url), ""};
    // Verbose is off for this probe even when the caller asked for it.
    auto user = Session(env, deadline, false, probe);
    if (!user) return Fail(user.error());
    // The access and refresh tokens are passed empty here, just as the password path below passes
    // an empty API token.
    if (auto saved = SaveTokens(env, "", "", token, user->organization.name, api_url); !saved) {
      return FailWrap("failed to save token", saved.error());
    }
    *env.out << fmt::format("Token login successful for API '{}'\n",
                            base::Paint(env, base::Color::kGreen, base::RedactURL(api_url)));
    env.out->flush();
    return Ok();
  }
  // Both checks run before any request is made; with both values blank, the e-mail error is the
  // one reported.
  if (auto valid = validateEmail(email); !valid) return FailWrap("invalid email", valid.error());
  if (password.empty()) return Fail("password cannot be empty");
  auto credentials = AuthenticateWithCreds(env, deadline, verbose, api_url, email, password);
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

}  // namespace orvctl::service
