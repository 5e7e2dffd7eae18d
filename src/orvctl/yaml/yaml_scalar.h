#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"
#include "orvctl/yaml/yaml_input.h"

namespace orvctl::yaml {

// Scalar resolution: the core schema's forms, with base prefixes, leading-zero octal, sexagesimal
// numbers left out, and timestamps.

// Tags in their short form.
constexpr std::string_view kStrTag = "!!str";
constexpr std::string_view kIntTag = "!!int";
constexpr std::string_view kFloatTag = "!!float";
constexpr std::string_view kBoolTag = "!!bool";
constexpr std::string_view kNullTag = "!!null";
constexpr std::string_view kTimestampTag = "!!timestamp";
constexpr std::string_view kBinaryTag = "!!binary";
constexpr std::string_view kMergeTag = "!!merge";
constexpr std::string_view kSeqTag = "!!seq";
constexpr std::string_view kMapTag = "!!map";

// The kind of value a scalar resolved to.
enum class ScalarKind : uint8_t { kNull, kBool, kInt, kUint, kFloat, kString, kTimestamp };

// A scalar's resolution: its tag, its kind, and its value in the field of that kind.
struct Resolved {
  std::string_view tag;  // what the text resolved to; an unresolvable tag as written
  ScalarKind kind = ScalarKind::kString;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double number = 0;
  std::string timestamp;  // kTimestamp: the RFC 3339 form
};

// A plain string's resolution (tag !!str).
Resolved resolvedString();
// Whether an untagged plain scalar may be other than a string; false says it is one, at a glance
// at its first character.
inline bool mayResolveBeyondString(std::string_view in) {
  if (in.empty()) return true;
  switch (in[0]) {
    case '~':
    case 'n':
    case 'N':
    case 't':
    case 'T':
    case 'f':
    case 'F':
    case '.':
    case '+':
    case '-':
      return true;
    default:
      return isDigit(in[0]);
  }
}
// What an untagged plain scalar means; timestamps only when `try_timestamp`. Never fails: text
// that is nothing else is a string.
Resolved resolvePlain(std::string_view in, bool try_timestamp);
// The value of scalar text `in` under `tag` ("" for none); an unresolvable tag is kept as written.
// Fails with "cannot decode ..." when an explicit tag does not fit the text (an integer is
// accepted as a float).
Result<Resolved> resolve(std::string_view tag, std::string_view in);

}  // namespace orvctl::yaml
