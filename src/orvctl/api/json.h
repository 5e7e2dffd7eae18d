#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"
#include "orvctl/json/json_reader.h"
#include "orvctl/json/json_value.h"

// The JSON text of the records exchanged with the service. FromJson/ToJson are defined once for
// every record, list, map and optional shape in service/records.cc (json_codec.h); they return
// errors as values and never throw.
namespace orvctl::api {

// JSON value whose objects keep their members in order, so records are written in the order of
// their fields; numbers keep their literal.
using Json = json::JsonValue;

// A byte sequence carried as standard base-64 text; nullopt is written as null.
struct Bytes {
  std::optional<std::string> value;

  bool empty() const { return !value || value->empty(); }
  friend bool operator==(const Bytes&, const Bytes&) = default;
};

// A record together with the JSON text it was read from, exactly as the service sent it: every
// member in its order, none added. `raw` is filled only where the reading asked for it (see
// PullReader::keep_raw) and is empty otherwise; the record is written as a record.
template <class T>
struct Kept : T {
  std::string raw;
  friend bool operator==(const Kept&, const Kept&) = default;
};

// How the service's answers are read: the first value counts, and strings are read as the
// service's other clients read them (see ParseJson).
inline constexpr json::ReadOptions kAnswerReading{.first_value_only = true,
                                                  .replace_bad_unicode = true};

// The first JSON value of `text`; whatever follows it is ignored. Strings are read as the
// service's other clients read them: invalid UTF-8 and lone surrogate escapes become U+FFFD.
// Fails with json::ParseJson's message ("invalid JSON at byte N: ..."), which never quotes the
// text: an answer may carry a token.
Result<Json> ParseJson(std::string_view text);
// `text` as exactly one JSON value (white space around it allowed); otherwise like ParseJson.
Result<Json> ParseJsonDocument(std::string_view text);
// Compact text of `value` as Go writes it (`indent` >= 0 for indented text); invalid UTF-8
// becomes U+FFFD.
std::string DumpJson(const Json& value, int indent = -1);
// A record's kept text as a document of its own: re-indented with two blanks a level, every
// member in its order and none added, with a line end. Fails as ParseJson does.
Result<std::string> KeptDocument(std::string_view raw);

// Decodes `j` into `out`: a missing key or null leaves a field as it is, keys a record does not
// know are ignored, and a value of the wrong type fails with "type must be <want>, but is
// <type>".
// `j` is consumed: its texts and nested values are moved into `out`.
template <class T>
Status FromJson(Json&& j, T& out);
// Decodes the value ahead of `reader` into `out` as FromJson decodes a parsed one, reading the
// text once; fails with the reader's message for a malformed text, else with FromJson's.
template <class T>
Status FromJsonReader(json::PullReader& reader, T& out);
// Skips the value ahead of `reader` and fails with "type must be <want>, but is <actual>", or
// with the reader's message when that value is malformed.
Status SkipMismatch(json::PullReader& reader, std::string_view want, json::JsonType actual);
// Settles the value ahead of `reader` unless it has type `want`: a null is read and succeeds
// (what it would fill stays as it is), a value of another type is skipped and fails as
// SkipMismatch does. Returns nullopt when a value of type `want` stands ahead, for the caller to
// read; a malformed text fails with the reader's message.
std::optional<Status> SettleUnless(json::PullReader& reader, json::JsonType want);
// The JSON form of `value`. Fails only for values that have no JSON form, such as a time outside
// years 0 to 9999.
template <class T>
Result<Json> ToJson(const T& value);

// The first JSON value of `text` decoded as a T.
template <class T>
Result<T> DecodeJson(std::string_view text) {
  json::PullReader reader(text, kAnswerReading);
  T value{};
  if (auto status = FromJsonReader(reader, value); !status) return Fail(status.error());
  return value;
}

// JSON text of `value` (compact, or indented by `indent` spaces).
template <class T>
Result<std::string> EncodeJson(const T& value, int indent = -1) {
  auto json = ToJson(value);
  if (!json) return Fail(json.error());
  return DumpJson(*json, indent);
}

}  // namespace orvctl::api
