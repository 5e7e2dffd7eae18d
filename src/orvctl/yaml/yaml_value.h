#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/json/json_value.h"
#include "orvctl/json/location.h"
#include "orvctl/yaml/yaml_scalar.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace orvctl::yaml {

// A decoded document, built as the JSON value it becomes. Object members are byte-sorted by
// their keys as decoded, a repeated key keeping its last value, which is the order Go's
// encoding/json writes them in. Strings are kept as decoded, so one from !!binary data may not be
// UTF-8. What JSON cannot hold (NaN, the infinities, a mapping with keys that are not strings)
// stands as a number value with one of the texts below, which no JSON number literal has.
struct Decoded {
  json::JsonValue value;
  bool may_hold_unencodable = false;   // a stand-in was made (it may have been dropped since)
  bool may_hold_invalid_utf8 = false;  // a string or key was made from decoded data
};

inline constexpr std::string_view kNaNStandIn = "NaN";
inline constexpr std::string_view kPlusInfStandIn = "+Inf";
inline constexpr std::string_view kMinusInfStandIn = "-Inf";
inline constexpr std::string_view kGeneralMappingStandIn = "map[interface {}]interface {}";

// The value of a scalar resolved as `resolved` whose text, as a string, is `text`. NaN and the
// infinities give their stand-ins and set `stand_in`.
json::JsonValue scalarValue(Resolved& resolved, std::string_view text, bool& stand_in);

// Fails with "json: unsupported value: NaN" (or "+Inf", "-Inf") or "json: unsupported type:
// map[interface {}]interface {}" for the first value JSON cannot hold, in the order of the text
// (keys sorted, depth first). With `path`, a failure also leaves there the steps from the
// document's top to that value.
Status checkEncodable(const Decoded& decoded, json::Location* path = nullptr);

// Orders the marks of a mapping's members as json::SortMembers orders its members (by key, keys
// that decode alike kept once, the last of them, whose value the mapping keeps).
void sortMarks(std::vector<MarkTree>& members);

// Appends a value that passed checkEncodable as JSON in the form of Go's encoding/json:
// HTML-safe strings, each byte of invalid UTF-8 as \ufffd.
void appendJSON(std::string& out, const json::JsonValue& value);

// Turns a value that passed checkEncodable into the value its JSON text reads back as
// (json::KeyOrder::kSorted): each byte of invalid UTF-8 as U+FFFD, and keys that become equal so
// read as one, the last value winning. `marks` (when given) are changed alike, so that they keep
// the shape of the value.
void readBack(Decoded& decoded, MarkTree* marks = nullptr);

}  // namespace orvctl::yaml
