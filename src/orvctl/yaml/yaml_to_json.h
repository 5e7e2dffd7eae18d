#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::yaml {

// Converts the first document of YAML text `source` (whose top level must be a mapping, or null)
// into JSON text with byte-sorted keys. Fails with "failed to unmarshal yaml: ..." or
// "failed to marshal json: ...".
Result<std::string> ParseYAMLToJSON(std::string_view source);

}  // namespace orvctl::yaml
