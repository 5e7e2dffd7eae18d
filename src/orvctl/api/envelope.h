#pragma once

#include <cstdint>
#include <optional>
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
  if (auto settled = SettleUnless(r, json::JsonType::kObject)) return *settled;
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

}  // namespace orvctl::api
