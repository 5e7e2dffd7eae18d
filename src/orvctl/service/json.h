#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvctl/base/error.h"
#include "orvctl/base/ulid.h"
#include "orvctl/service/timestamp.h"

namespace orvctl::service {

// JSON value whose objects keep their keys in insertion order, so records are written in the
// order of their fields.
using Json = nlohmann::ordered_json;

// Thrown by the field decoders below. It never leaves this subsystem: FromJson, DecodeJson and
// EncodeJson turn it, and every nlohmann exception, into an Error.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A byte sequence carried as standard base-64 text; nullopt is written as null.
struct Bytes {
  std::optional<std::string> value;

  bool empty() const { return !value || value->empty(); }
  friend bool operator==(const Bytes&, const Bytes&) = default;
};

// The first JSON value of `text`; whatever follows it is ignored. Fails with the reader's message.
Result<Json> ParseJson(std::string_view text);
// `text` as exactly one JSON value (white space around it allowed).
Result<Json> ParseJsonDocument(std::string_view text);
// Compact text of `value` (`indent` >= 0 for indented text); invalid UTF-8 becomes U+FFFD.
std::string DumpJson(const Json& value, int indent = -1);
// The message of an exception of the JSON reader, without its "[json.exception...] " tag.
std::string JsonErrorMessage(const std::exception& error);

// Decoders of single values. A JSON null leaves `out` unchanged; a value of another type throws.
void DecodeValue(const Json& j, std::string& out);
void DecodeValue(const Json& j, bool& out);
void DecodeValue(const Json& j, std::int64_t& out);
void DecodeValue(const Json& j, base::Ulid& out);
void DecodeValue(const Json& j, Time& out);
void DecodeValue(const Json& j, Bytes& out);
void DecodeValue(const Json& j, Json& out);

// Encoders of single values.
Json EncodeValue(const std::string& value);
Json EncodeValue(bool value);
Json EncodeValue(std::int64_t value);
Json EncodeValue(const base::Ulid& value);
Json EncodeValue(const Time& value);
Json EncodeValue(const Bytes& value);
Json EncodeValue(const Json& value);

// Emptiness for fields written only when not empty.
inline bool IsEmptyValue(const std::string& v) { return v.empty(); }
inline bool IsEmptyValue(bool v) { return !v; }
inline bool IsEmptyValue(std::int64_t v) { return v == 0; }
inline bool IsEmptyValue(const Bytes& v) { return v.empty(); }
template <class T>
bool IsEmptyValue(const std::vector<T>& v) {
  return v.empty();
}
template <class T>
bool IsEmptyValue(const std::optional<std::vector<T>>& v) {
  return !v || v->empty();
}
template <class T>
bool IsEmptyValue(const std::optional<std::map<std::string, T>>& v) {
  return !v || v->empty();
}
// An absent nested record; a present one is never empty.
template <class T>
bool IsEmptyValue(const std::optional<T>& v) {
  return !v;
}

// Throws JsonError unless `j` is an object (or null, which decodes to nothing).
void ExpectObject(const Json& j);

// Records: anything with from_json/to_json beside it.
template <class T>
concept JsonRecord = requires(const Json& cj, Json& j, T& t, const T& ct) {
  from_json(cj, t);
  to_json(j, ct);
};

// A nested record is never empty.
template <JsonRecord T>
bool IsEmptyValue(const T&) {
  return false;
}

template <JsonRecord T>
void DecodeValue(const Json& j, T& out) {
  if (j.is_null()) return;
  from_json(j, out);
}
template <class T>
void DecodeValue(const Json& j, std::vector<T>& out) {
  if (j.is_null()) return;
  if (!j.is_array()) throw JsonError(std::string("type must be array, but is ") + j.type_name());
  out.clear();
  out.reserve(j.size());
  for (const auto& element : j) {
    T value{};
    DecodeValue(element, value);
    out.push_back(std::move(value));
  }
}
template <class T>
void DecodeValue(const Json& j, std::map<std::string, T>& out) {
  if (j.is_null()) return;
  ExpectObject(j);
  out.clear();
  for (const auto& [key, element] : j.items()) {
    T value{};
    DecodeValue(element, value);
    out[key] = std::move(value);
  }
}
// A null leaves the value absent; anything else makes it present.
template <class T>
void DecodeValue(const Json& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return;
  }
  T value{};
  DecodeValue(j, value);
  out = std::move(value);
}

template <JsonRecord T>
Json EncodeValue(const T& value) {
  Json j;
  to_json(j, value);
  return j;
}
template <class T>
Json EncodeValue(const std::vector<T>& values) {
  Json j = Json::array();
  for (const auto& v : values) j.push_back(EncodeValue(v));
  return j;
}
template <class T>
Json EncodeValue(const std::map<std::string, T>& values) {
  Json j = Json::object();
  for (const auto& [key, v] : values) j[key] = EncodeValue(v);
  return j;
}
template <class T>
Json EncodeValue(const std::optional<T>& value) {
  return value ? EncodeValue(*value) : Json(nullptr);
}

// Reads `key` of the object `j` into `out`; a missing key or null leaves `out` unchanged.
template <class T>
void ReadField(const Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  DecodeValue(*it, out);
}
// Writes `key` into the object `j`.
template <class T>
void WriteField(Json& j, const char* key, const T& value) {
  j[key] = EncodeValue(value);
}
// Writes `key` into `j` unless the value is empty.
template <class T>
void WriteFieldOmitEmpty(Json& j, const char* key, const T& value) {
  if (!IsEmptyValue(value)) j[key] = EncodeValue(value);
}

// Decodes `j` into `out`. Fails with the reader's message for a value of the wrong type.
template <class T>
Status FromJson(const Json& j, T& out) {
  try {
    DecodeValue(j, out);
    return Ok();
  } catch (const std::exception& e) {
    return Fail(JsonErrorMessage(e));
  }
}

// The first JSON value of `text` decoded as a T.
template <class T>
Result<T> DecodeJson(std::string_view text) {
  auto parsed = ParseJson(text);
  if (!parsed) return Fail(parsed.error());
  T value{};
  if (auto status = FromJson(*parsed, value); !status) return Fail(status.error());
  return value;
}

// JSON text of `value` (compact, or indented by `indent` spaces). Fails only for values that
// have no JSON form, such as a time outside years 0 to 9999.
template <class T>
Result<std::string> EncodeJson(const T& value, int indent = -1) {
  try {
    return DumpJson(EncodeValue(value), indent);
  } catch (const std::exception& e) {
    return Fail(JsonErrorMessage(e));
  }
}

}  // namespace orvctl::service
