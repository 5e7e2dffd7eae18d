#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvctl/api/json.h"
#include "orvctl/base/error.h"

namespace orvctl::api {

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

// An error with `message` about an answer whose envelope code is `code`: a 401 means that the
// login is not (or no longer) usable, and the error says so in its kind.
Error AnswerError(std::int64_t code, std::string message);
// `error` about an answer with HTTP status `http_status`, marked as a missing login for a 401.
Error UnauthorizedAware(int http_status, Error error);

// The envelope check: codes 200 and 201 succeed when `error` is empty and otherwise fail with
// exactly `error`; 400 "bad request: <error>"; 401 "please authorize yourself with your
// credentials"; 500 "internal server error: <error>"; any other code (0 included)
// "request failed with http status code <code>: <error>".
Status checkStatusCode(std::int64_t code, std::string_view error);
template <class T>
Status checkStatusCode(const Response<T>& envelope) {
  return checkStatusCode(envelope.code, envelope.error);
}

}  // namespace orvctl::api
