#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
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

  // "<api_url>/v0/<user_org in lower case>/<segment>/...", the address of reads. The
  // organisation and each segment are percent-encoded as one path segment each, so data such as
  // a name or an identifier cannot add segments, a query or a fragment.
  template <class... Segments>
  std::string PublicURL(const Segments&... segments) const {
    return scopedURL({std::string_view(segments)...}, true);
  }
  // "<api_url>/v0/<segment>/...", the address of writes (no organisation segment), encoded the
  // same way.
  template <class... Segments>
  std::string UnscopedURL(const Segments&... segments) const {
    return scopedURL({std::string_view(segments)...}, false);
  }

 private:
  std::string scopedURL(std::initializer_list<std::string_view> segments, bool with_org) const;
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

// Whether records read into raw-keeping holders (Kept) keep their JSON text.
enum class RawText { kDrop, kKeep };

// Decodes the first JSON value of `body` into `envelope`, reading the text once and building
// no tree: "code", "error" and "data" are decoded one by one, so that a bad "data" still leaves
// the code and error text readable; of their failures the first in that order is returned, and
// the JSON reader's message for a malformed text before any. A `null` decodes to nothing and
// succeeds: the envelope then reads as one without "code".
template <class T>
Status DecodeEnvelope(std::string_view body, Response<T>& envelope, RawText raw = RawText::kDrop) {
  json::PullReader r(body, kAnswerReading);
  r.keep_raw = raw == RawText::kKeep;
  auto type = r.Peek();
  if (!type) return Fail(type.error());
  if (*type == json::JsonType::kNull) return r.ReadNull();
  if (*type != json::JsonType::kObject) {
    if (auto skipped = r.Skip(); !skipped) return skipped;
    return Fail(std::string("type must be object, but is ") + std::string(json::TypeName(*type)));
  }
  if (auto begun = r.BeginObject(); !begun) return begun;
  // What the text holds goes into the envelope only once the text has been read whole: a
  // malformed text leaves the envelope as it was. Per key (code, error, data): whether it came,
  // and the failure of its last value; a key that repeats is decoded again from an empty field,
  // so that the last one counts.
  std::int64_t code = 0;
  std::string error;
  T data{};
  bool taken[3] = {};
  std::optional<Error> failures[3];
  auto take = [&r, &taken, &failures]<class V>(int i, V& field) {
    V value{};
    auto status = FromJsonReader(r, value);
    failures[i] = status ? std::nullopt : std::optional<Error>(status.error());
    // A value that fails leaves the envelope's field as it was.
    taken[i] = status.has_value();
    if (status) field = std::move(value);
  };
  std::string_view key;
  while (true) {
    auto more = r.NextMember(key);
    if (!more) return Fail(more.error());
    if (!*more) break;
    if (key == "code") {
      take(0, code);
    } else if (key == "error") {
      take(1, error);
    } else if (key == "data") {
      take(2, data);
    } else if (auto skipped = r.Skip(); !skipped) {
      return skipped;
    }
    if (r.failed()) return Fail(r.error());
  }
  if (taken[0]) envelope.code = code;
  if (taken[1]) envelope.error = std::move(error);
  if (taken[2]) envelope.data = std::move(data);
  for (auto& failure : failures) {
    if (failure) return Fail(std::move(*failure));
  }
  return Ok();
}

// An error with `message` about an answer whose envelope code is `code`: a 401 means that the
// login is not (or no longer) usable, and the error says so in its kind.
Error AnswerError(std::int64_t code, std::string message);
// `error` about an answer with HTTP status `http_status`, marked as a missing login for a 401.
Error UnauthorizedAware(int http_status, const Error& error);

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
  kNone,                    // none: the caller reads every answer (the polls of a wait)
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
  if (auto decoded = DecodeEnvelope(answer->body, envelope); !decoded) {
    return Fail(UnauthorizedAware(answer->status, decoded.error()));
  }
  if (auto checked = checkStatusCode(envelope); !checked) {
    return Fail(UnauthorizedAware(answer->status, checked.error()));
  }
  return Ok();
}

// The "Cookie" header value carrying `token` as "access_token"; bytes a cookie value cannot hold
// are dropped, and a value with a blank or comma is quoted.
std::string AccessTokenCookie(std::string_view token);

}  // namespace orvctl::service
