#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/json/json_value.h"
#include "orvctl/json/location.h"

namespace orvctl::yaml {

// Converts the first document of YAML text `source` (whose top level must be a mapping, or null)
// into JSON text with byte-sorted keys. Fails with "failed to unmarshal yaml: ..." or
// "failed to marshal json: ...".
Result<std::string> ParseYAMLToJSON(std::string_view source);

// A place in the YAML text: 1-based line and column; 0 when unknown.
struct Mark {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool operator==(const Mark&) const = default;
};

// Where each part of a converted document was written, shaped like its value: a mapping's
// members, each with its key, in the value's order, and a sequence's items. A part that an alias
// brings in is marked at the alias, its contents where the anchored node wrote them.
struct MarkTree {
  Mark at;          // the node
  Mark key_at;      // the key of a mapping member
  std::string key;  // a mapping member's key, as the value has it
  // A vector of the type being defined is allowed; a pair holding it is not.
  std::vector<MarkTree> members;
  std::vector<MarkTree> items;
};

// The same conversion, giving the value that ParseYAMLToJSON's text reads back as with
// json::KeyOrder::kSorted, without writing and reading the text. Fails in the same way. With
// `marks`, the same decoding keeps there where each part of the value was written; on failure,
// `error_at` (when given) receives the place of the problem: libyaml's problem mark for a syntax
// error, the node concerned for a problem of decoding or a value JSON cannot hold, the line of an
// encoding problem (the start of the document without `marks`, for a value JSON cannot hold).
Result<json::JsonValue> ParseYAMLToValue(std::string_view source, MarkTree* marks = nullptr,
                                         Mark* error_at = nullptr);

// The mark of the value at `location` or, with `key`, of that key where the mapping there has
// it (the mapping itself where it does not, as for a key that is missing). Where the location
// leads nowhere, the mark of the deepest part it reaches; a key repeated in the marks leads to
// its last member, whose value the document keeps.
Mark FindMark(const MarkTree& tree, const json::Location& location,
              const std::optional<std::string>& key = std::nullopt);

}  // namespace orvctl::yaml
