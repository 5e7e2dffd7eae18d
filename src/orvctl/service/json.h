#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "orvctl/base/error.h"

// The JSON text of the records exchanged with the service. FromJson/ToJson are defined once for
// every record, list, map and optional shape in service/records.cc (json_codec.h); they return
// errors as values and never throw.
namespace orvctl::service {

// JSON value whose objects keep their keys in insertion order, so records are written in the
// order of their fields.
using Json = nlohmann::ordered_json;

// A byte sequence carried as standard base-64 text; nullopt is written as null.
struct Bytes {
  std::optional<std::string> value;

  bool empty() const { return !value || value->empty(); }
  friend bool operator==(const Bytes&, const Bytes&) = default;
};

// The deepest nesting of objects and arrays accepted in a JSON text. The records of the service
// and the auth file nest fewer than ten levels; this leaves ample room while keeping a hostile
// text from exhausting the stack when the value is copied or destroyed.
inline constexpr std::size_t kMaxJsonDepth = 512;

// The first JSON value of `text`; whatever follows it is ignored. Fails with the reader's message,
// or "JSON nesting exceeds 512 levels".
Result<Json> ParseJson(std::string_view text);
// `text` as exactly one JSON value (white space around it allowed); fails like ParseJson.
Result<Json> ParseJsonDocument(std::string_view text);
// Compact text of `value` (`indent` >= 0 for indented text); invalid UTF-8 becomes U+FFFD.
std::string DumpJson(const Json& value, int indent = -1);

// Decodes `j` into `out`: a missing key or null leaves a field as it is, keys a record does not
// know are ignored, and a value of the wrong type fails with the reader's message.
template <class T>
Status FromJson(const Json& j, T& out);
// The JSON form of `value`. Fails only for values that have no JSON form, such as a time outside
// years 0 to 9999.
template <class T>
Result<Json> ToJson(const T& value);

// The first JSON value of `text` decoded as a T.
template <class T>
Result<T> DecodeJson(std::string_view text) {
  auto parsed = ParseJson(text);
  if (!parsed) return Fail(parsed.error());
  T value{};
  if (auto status = FromJson(*parsed, value); !status) return Fail(status.error());
  return value;
}

// JSON text of `value` (compact, or indented by `indent` spaces).
template <class T>
Result<std::string> EncodeJson(const T& value, int indent = -1) {
  auto json = ToJson(value);
  if (!json) return Fail(json.error());
  return DumpJson(*json, indent);
}

}  // namespace orvctl::service
