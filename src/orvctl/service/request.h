#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/http_client.h"
#include "orvctl/service/json.h"

namespace orvctl::service {

// The credentials and addressing of one run, from GetAuthorizationToken.
struct AuthToken {
  std::string token;     // access token or API token, sent whole as the Authorization value
  std::string api_url;   // API base URL exactly as given at login
  std::string user_org;  // the user's organisation name

  // "<api_url>/v0/<user_org in lower case>/<path>", the address of reads.
  std::string PublicURL(std::string_view path) const;
  // "<api_url>/v0/<path>", the address of writes (no organisation segment).
  std::string UnscopedURL(std::string_view path) const;
};

// The data of answers that carry none.
struct EmptyResponse {
  friend bool operator==(const EmptyResponse&, const EmptyResponse&) = default;
};

// The envelope of every answer of the service. `T` is a record of records.h, a list or optional
// of one, or a plain value; the shapes are listed once in records.cc.
// (clang-tidy cannot see that the implicit move of the record in `data` does not throw.)
template <class T>
struct Response {         // NOLINT(bugprone-exception-escape)
  std::int64_t code = 0;  // omitted when zero
  std::string error;      // omitted when empty
  T data{};               // omitted when empty
};

// Decodes the parsed answer `j` into `envelope`, consuming it. "code", "error" and "data" are
// decoded one by one, so that a bad "data" still leaves the code and error text readable; the
// first failure is returned. A `null` decodes to nothing and succeeds: the envelope then reads as
// one without "code".
template <class T>
Status DecodeEnvelopeValue(Json&& j, Response<T>& envelope) {
  if (j.is_null()) return Ok();
  if (!j.is_object()) {
    return Fail(std::string("type must be object, but is ") +
                std::string(json::TypeName(j.type())));
  }
  Status first = Ok();
  auto keep_first = [&first](Status status) {
    if (!status && first) first = std::move(status);
  };
  if (Json* code = j.Find("code")) keep_first(FromJson(std::move(*code), envelope.code));
  if (Json* error = j.Find("error")) keep_first(FromJson(std::move(*error), envelope.error));
  if (Json* data_json = j.Find("data")) {
    T data{};
    auto status = FromJson(std::move(*data_json), data);
    if (status) envelope.data = std::move(data);
    keep_first(std::move(status));
  }
  return first;
}

// Decodes the first JSON value of `body` into `envelope` as DecodeEnvelopeValue does; fails with
// the JSON reader's message for malformed text.
template <class T>
Status DecodeEnvelope(std::string_view body, Response<T>& envelope) {
  auto parsed = ParseJson(body);
  if (!parsed) return Fail(parsed.error());
  return DecodeEnvelopeValue(std::move(*parsed), envelope);
}

// The envelope check: codes 200 and 201 succeed when `error` is empty and otherwise fail with
// exactly `error`; 400 "bad request: <error>"; 401 "please authorize yourself with your
// credentials"; 500 "internal server error: <error>"; any other code (0 included)
// "request failed with http status code <code>: <error>".
Status checkStatusCode(std::int64_t code, std::string_view error);
template <class T>
Status checkStatusCode(const Response<T>& envelope) {
  return checkStatusCode(envelope.code, envelope.error);
}

// Whether a request's body appears in its verbose dump.
enum class DumpBody { kYes, kNo };
// Which HTTP statuses end a request before its body is read.
enum class StatusRules {
  kNotFoundAndMaintenance,  // 404 and 403, the rules of HTTPRequest
  kNotFoundOnly,            // 404 only, the rule of the session check
};

// Fails with "failed to do request: target not found 404" when `response` has HTTP status 404.
Status checkNotFound(const base::HttpResponse& response);

// Sends `body` with `method` to `url` carrying `token` as the whole Authorization value and as
// the cookie "access_token", and no other header. With `verbose` the request and the answer are
// dumped. Returns the answer; fails with the transport's error, "failed to do request: target
// not found 404", or (with kNotFoundAndMaintenance) "failed to do request: orvane is in
// maintenance mode, you can only do read only requests" for 403.
Result<base::HttpResponse> SendWithToken(const base::Env& env, const base::Deadline& deadline,
                                         bool verbose, std::string_view method,
                                         std::string_view url, const AuthToken& token,
                                         std::string body, DumpBody dump_body, StatusRules rules);

// The common request: SendWithToken with both status rules, then the answer decoded into
// `envelope` and checked with checkStatusCode. The envelope holds whatever was decoded also when
// this fails. Fails with SendWithToken's errors, the JSON reader's message, or the envelope
// check's message.
template <class T>
Status HTTPRequest(const base::Env& env, const base::Deadline& deadline, bool verbose,
                   std::string_view method, std::string_view url, Response<T>& envelope,
                   const AuthToken& token, std::string body = {},
                   DumpBody dump_body = DumpBody::kYes) {
  auto answer = SendWithToken(env, deadline, verbose, method, url, token, std::move(body),
                              dump_body, StatusRules::kNotFoundAndMaintenance);
  if (!answer) return Fail(answer.error());
  auto parsed = ParseJson(answer->body);
  if (!parsed) return Fail(parsed.error());
  // The text is read: it goes before the records are built, so that a large answer is not held
  // as text, value and records at once.
  std::string().swap(answer->body);
  if (auto decoded = DecodeEnvelopeValue(std::move(*parsed), envelope); !decoded) return decoded;
  return checkStatusCode(envelope);
}

// The "Cookie" header value carrying `token` as "access_token"; bytes a cookie value cannot hold
// are dropped, and a value with a blank or comma is quoted.
std::string AccessTokenCookie(std::string_view token);

}  // namespace orvctl::service
