#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/json/json_value.h"

namespace orvctl::yaml {

// A decoded YAML value. Its texts point into storage the decoder's caller keeps.
struct Value {
  enum class Kind : uint8_t {
    kNull,
    kBool,
    kInt,
    kUint,
    kFloat,
    kString,
    kSequence,
    kMapping,
    // A nested mapping with a key that is not a string; it cannot become JSON, so its content is
    // not kept.
    kGeneralMapping,
  };
  using Members = std::map<std::string_view, Value, std::less<>>;

  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double number = 0;
  std::string_view text;
  std::vector<Value> items;
  std::unique_ptr<Members> members;
};

// Appends `value` as JSON in the form of Go's encoding/json: sorted keys, HTML-safe strings,
// shortest floats. Fails with "json: unsupported value: ..." for NaN and infinities and
// "json: unsupported type: ..." for a mapping with keys that are not strings.
Status appendJSON(std::string& out, const Value& value);

// The value that appendJSON's text reads back as (json::KeyOrder::kSorted), built without the
// text: numbers as the literals appendJSON writes, each byte of invalid UTF-8 in a string as
// U+FFFD. Fails as appendJSON does, on the same value.
Result<json::JsonValue> toJsonValue(const Value& value);

}  // namespace orvctl::yaml
