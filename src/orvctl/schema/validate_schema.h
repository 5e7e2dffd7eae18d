#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"
#include "orvctl/schema/schema_kind.h"

namespace orvctl::schema {

// Validates a YAML document against a root schema. Nothing when valid; otherwise an error whose
// text is "invalid YAML:" and one "- <location>: <description>" line per violation, or the
// conversion failure "failed to parse YAML to JSON: ...".
Status ValidateSchema(std::string_view document, Schema schema);

}  // namespace orvctl::schema
