#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::schema {

// The five root schemas of the carried set.
enum class Schema : unsigned {
  TestSchema = 0,        // schema.json
  DUTSchema = 1,         // dut-schema.json
  DUTPrePostSchema = 2,  // dut-pre-post-schema.json
  WorkflowSchema = 3,    // workflow-schema.json
  StorageSchema = 4,     // storage-schema.json
};

// Validates a YAML document against a root schema. Nothing when valid; otherwise an error whose
// text is "invalid YAML:" and one "- <location>: <description>" line per violation, or the
// conversion failure "failed to parse YAML to JSON: ...".
Status ValidateSchema(std::string_view document, Schema schema);

}  // namespace orvctl::schema
