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
    friend bool operator==(const Number&, const Number&) = default;
  };
  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  // Members of an object: in text order, or byte-sorted by key (see KeyOrder).
  struct Object {
    std::vector<Member> members;
    bool sorted = false;
    friend bool operator==(const Object& a, const Object& b) { return a.members == b.members; }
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
  std::string& string() { return std::get<std::string>(data_); }
  const Array& array() const { return std::get<Array>(data_); }
  Array& array() { return std::get<Array>(data_); }
  const std::vector<Member>& members() const { return std::get<Object>(data_).members; }
  std::vector<Member>& members() { return std::get<Object>(data_).members; }
  Object& object() { return std::get<Object>(data_); }

  // The member named `key` of an object (the last one when a key repeats), or nullptr when there
  // is none or this is not an object.
  const JsonValue* Find(std::string_view key) const;
  JsonValue* Find(std::string_view key) {
    return const_cast<JsonValue*>(std::as_const(*this).Find(key));
  }

  // Same type and contents; numbers compare by their literal, members in order.
  friend bool operator==(const JsonValue&, const JsonValue&) = default;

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

// "null", "boolean", "number", "string", "array" or "object".
std::string_view TypeName(JsonType type);

// The deepest nesting of arrays and objects ParseJson accepts, for every JSON text the program
// reads. Reading and destroying a value cost no native stack, but copying one and every walk over
// it (the writers, the canonical form, masking, validation) recurse once per level; this bound
// keeps a hostile text from exhausting the stack of a thread there, while the service's records,
// the auth file and the schemas nest fewer than twenty levels.
inline constexpr std::size_t kMaxJsonDepth = 512;

// How ParseJson treats the input.
struct ReadOptions {
  KeyOrder order = KeyOrder::kText;
  // Stop after the first value and ignore whatever follows it (the service's answers are read
  // so); by default only white space may follow.
  bool first_value_only = false;
  // Read a string's invalid UTF-8 (each bad byte) and lone surrogate escapes as U+FFFD instead
  // of refusing the text.
  bool replace_bad_unicode = false;
};

// Parses one JSON text (RFC 8259). Fails with "invalid JSON at byte N: <what was expected or
// found>", N counted from 1; the message never quotes the text, which may hold a secret.
Result<JsonValue> ParseJson(std::string_view text, const ReadOptions& options);
inline Result<JsonValue> ParseJson(std::string_view text, KeyOrder order) {
  return ParseJson(text, ReadOptions{.order = order});
}

}  // namespace orvctl::json
