#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvctl/base/error.h"

namespace orvctl::json {

enum class JsonType { kNull, kBoolean, kNumber, kString, kArray, kObject };

// A parsed JSON value that keeps each number as its literal text, so that comparisons can be
// exact.
class JsonValue {
 public:
  struct Number {
    std::string literal;
  };
  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  // Members of an object: in text order, or byte-sorted by key (see KeyOrder).
  struct Object {
    std::vector<Member> members;
    bool sorted = false;
  };

  JsonValue() = default;
  JsonValue(const JsonValue&) = default;
  JsonValue(JsonValue&&) noexcept = default;
  JsonValue& operator=(const JsonValue&) = default;
  JsonValue& operator=(JsonValue&&) noexcept = default;
  // Takes nested containers apart level by level: a deeply nested value must not exhaust the stack
  // when it goes away.
  ~JsonValue();

  static JsonValue Boolean(bool value);
  static JsonValue NumberLiteral(std::string literal);
  static JsonValue String(std::string value);
  static JsonValue EmptyArray();
  static JsonValue EmptyObject(bool sorted);

  JsonType type() const { return static_cast<JsonType>(data_.index()); }
  bool is_null() const { return type() == JsonType::kNull; }
  bool is_boolean() const { return type() == JsonType::kBoolean; }
  bool is_number() const { return type() == JsonType::kNumber; }
  bool is_string() const { return type() == JsonType::kString; }
  bool is_array() const { return type() == JsonType::kArray; }
  bool is_object() const { return type() == JsonType::kObject; }

  // Accessors; each requires the matching type.
  bool boolean() const { return std::get<bool>(data_); }
  std::string_view number() const { return std::get<Number>(data_).literal; }
  const std::string& string() const { return std::get<std::string>(data_); }
  const Array& array() const { return std::get<Array>(data_); }
  Array& array() { return std::get<Array>(data_); }
  const std::vector<Member>& members() const { return std::get<Object>(data_).members; }
  Object& object() { return std::get<Object>(data_); }

  // The member named `key` of an object (the last one when a key repeats), or nullptr when there
  // is none or this is not an object.
  const JsonValue* Find(std::string_view key) const;

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

enum class KeyOrder {
  kText,    // members as written (schemas: the order of "properties" matters)
  kSorted,  // byte-sorted, a repeated key keeping its last value (documents)
};

// Sorts the members of an object by key, bytewise; of members with equal keys only the last one
// stays.
void SortMembers(std::vector<JsonValue::Member>& members);

// Nesting deeper than this is refused by ParseJson.
inline constexpr std::size_t kMaxJsonDepth = 10000;

// Parses one JSON text (RFC 8259, nothing after the value but white space). Fails with the
// reader's message and byte offset, or when nesting exceeds kMaxJsonDepth.
Result<JsonValue> ParseJson(std::string_view text, KeyOrder order);

}  // namespace orvctl::json
