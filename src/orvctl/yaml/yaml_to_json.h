#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"
#include "orvctl/json/json_value.h"

namespace orvctl::yaml {

// Converts the first document of YAML text `source` (whose top level must be a mapping, or null)
// into JSON text with byte-sorted keys. Fails with "failed to unmarshal yaml: ..." or
// "failed to marshal json: ...".
Result<std::string> ParseYAMLToJSON(std::string_view source);

// The same conversion, giving the value that ParseYAMLToJSON's text reads back as with
// json::KeyOrder::kSorted, without writing and reading the text. Fails in the same way.
Result<json::JsonValue> ParseYAMLToValue(std::string_view source);

}  // namespace orvctl::yaml
