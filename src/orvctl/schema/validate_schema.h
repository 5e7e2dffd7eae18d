#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/schema/schema_kind.h"

namespace orvctl::schema {

// One thing wrong with a document: a violation of its schema, or the reason it is not a
// document the schema can check.
struct Finding {
  // The violation's location ("(root)", "stages.0.steps"); empty when the YAML could not be
  // converted, in which case `description` is that failure.
  std::string field;
  std::string description;
  // 1-based position of the YAML node concerned (the value at the location, the mapping that
  // lacks a required key, the key that is not allowed) or of the YAML problem; 0 when not
  // looked up.
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// The findings of a YAML document checked against a root schema, in the validator's order;
// empty when it is valid. With `positions`, each finding gets its line and column, found by
// reading an invalid document once more with its marks (a valid one costs nothing more). Fails
// only when the validator itself fails ("failed to validate schema: ...") or `schema` is outside
// the enumeration.
Result<std::vector<Finding>> CheckDocument(std::string_view document, Schema schema,
                                           bool positions);

// The text of findings as ValidateSchema words it: "invalid YAML:" and one "- <location>:
// <description>" line per violation, or the conversion failure alone.
std::string FindingsText(const std::vector<Finding>& findings);

// Validates a YAML document against a root schema. Nothing when valid; otherwise an error whose
// text is "invalid YAML:" and one "- <location>: <description>" line per violation, or the
// conversion failure "failed to parse YAML to JSON: ...".
Status ValidateSchema(std::string_view document, Schema schema);

}  // namespace orvctl::schema
