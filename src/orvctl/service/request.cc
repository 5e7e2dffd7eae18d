/*
 * Builds the service's URLs, sends requests that carry the token and turns bad answers into errors
 * at two levels. SendWithToken judges the HTTP status of the transport's answer, while
 * checkStatusCode judges the code inside the decoded JSON body, which can differ from it. A 401 at
 * either level gets the kind kNoLogin, so that callers can tell a missing login from other
 * failures. The functions share no state and work on their arguments alone.
 */
#include "orvctl/service/request.h"

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/base/unicode.h"
#include "orvctl/base/url.h"
#include "orvctl/service/dump.h"

namespace orvctl::service {

std::string AuthToken::scopedURL(std::initializer_list<std::string_view> segments,
                                 bool with_org) const {
  // Each part is appended behind its own slash: for the organisation "Acme" and the segments "a/b"
  // and "c" the result ends in /v0/acme/a%2Fb/c, or in /v0/a%2Fb/c without the organisation.
  std::string url = fmt::format("{}/{}", api_url, "v0");
  // The organisation is lower-cased by the Unicode tables, as the service compares it.
  if (with_org) url += "/" + base::EscapePathSegment(base::ToLowerUnicode(user_org));
  for (std::string_view segment : segments) url += "/" + base::EscapePathSegment(segment);
  return url;
}

Status checkStatusCode(std::int64_t code, std::string_view error) {
  switch (code) {
    case 200:
    case 201:
      // A success code with an error text is still a failure, and the text is passed on without a
      // prefix.
      if (error.empty()) return Ok();
      return Fail(std::string(error));
    case 400:
      return Fail(fmt::format("bad request: {}", error));
    case 401:
      return Fail(Error("please authorize yourself with your credentials", ErrorKind::kNoLogin));
    case 500:
      return Fail(fmt::format("internal server error: {}", error));
    default:
      return Fail(fmt::format("request failed with http status code {}: {}", code, error));
  }
}

Error AnswerError(std::int64_t code, std::string message) {
  return Error(std::move(message), code == 401 ? ErrorKind::kNoLogin : ErrorKind::kFailed);
}

// Needed beside the check of the envelope's code: a 401 answer may have a body that does not
// decode, and then the HTTP status is the only sign of the missing login.
Error UnauthorizedAware(int http_status, const Error& error) {
  return http_status == 401 ? error.WithKind(ErrorKind::kNoLogin) : error;
}

std::string AccessTokenCookie(std::string_view token) {
  // The bytes a cookie value may hold; anything else would end the value or the header early.
  std::string value;
  bool needs_quotes = false;
  for (char c : token) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7f || c == '"' || c == ';' || c == '\\') continue;
    // Only bytes that are kept count here: a b;c loses the semicolon, keeps the blank and ends as
    // access_token="a bc", while a;b ends as access_token=ab without quotes.
    needs_quotes |= c == ' ' || c == ',';
    value += c;
  }
  if (needs_quotes) value = "\"" + value + "\"";
  return "access_token=" + value;
}

Status checkNotFound(const base::HttpResponse& response) {
  if (response.status == 404) {
    return Fail(fmt::format("failed to do request: target not found {}", response.status));
  }
  return Ok();
}

Result<base::HttpResponse> SendWithToken(const base::Env& env, const base::Deadline& deadline,
                                         bool verbose, std::string_view method,
                                         std::string_view url, const AuthToken& token,
                                         std::string body, DumpBody dump_body, StatusRules rules) {
  if (!env.http) return Fail("no HTTP client");
  base::HttpRequest request;
  request.method = std::string(method);
  request.url = std::string(url);
  request.body = std::move(body);
  // These two headers and nothing else: the service does not want a Content-Type here, not even
  // for JSON bodies.
  request.headers.emplace_back("Authorization", token.token);
  request.headers.emplace_back("Cookie", AccessTokenCookie(token.token));
  if (verbose) {
    // A failed dump returns before anything is sent.
    if (auto dumped = DumpRequest(env, request, dump_body == DumpBody::kYes); !dumped) {
      return Fail(dumped.error());
    }
  }
  auto response = env.http->Do(request, deadline);
  if (!response) return Fail(response.error());
  // Dumped ahead of the status rules, so that an answer they reject is still shown.
  if (verbose) {
    if (auto dumped = DumpResponse(env, *response, true); !dumped) return Fail(dumped.error());
  }
  if (rules == StatusRules::kNone) return response;
  if (auto found = checkNotFound(*response); !found) return Fail(found.error());
  // With kNotFoundOnly a 403 goes back to the caller as an ordinary answer.
  if (response->status == 403 && rules == StatusRules::kNotFoundAndMaintenance) {
    return Fail(
        "failed to do request: orvane is in maintenance mode, you can only do read only requests");
  }
  return response;
}

}  // namespace orvctl::service
