#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/json/location.h"
#include "orvctl/schema/schema_kind.h"

namespace orvctl::schema {

// One thing wrong with a document: a violation of its schema, or the reason it is not a
// document the schema can check.
struct Finding {
  // The steps to the value the violation concerns; nullopt when the document could not be
  // checked (its YAML could not be converted, say), `description` then saying why.
  std::optional<json::Location> location;
  // The key there that the violation names, where it names one (the key that is not allowed, the
  // one that is missing).
  std::optional<std::string> key;
  std::string description;
  // 1-based position of the YAML node concerned (the value at the location, the key concerned
  // where the mapping has it, the mapping that lacks a required key) or of the YAML problem; 0
  // when not looked up.
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// The findings of a YAML document checked against a root schema, in the validator's order;
// empty when it is valid. With `positions`, each finding gets its line and column, from marks
// kept by the same decoding that gives the value checked. Fails only when the validator itself
// fails ("failed to validate schema: ...") or `schema` is outside the enumeration.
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
