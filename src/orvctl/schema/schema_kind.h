#pragma once

#include <string_view>

namespace orvctl::schema {

// The five root schemas of the carried set.
enum class Schema : unsigned {
  TestSchema = 0,        // schema.json
  DUTSchema = 1,         // dut-schema.json
  DUTPrePostSchema = 2,  // dut-pre-post-schema.json
  WorkflowSchema = 3,    // workflow-schema.json
  StorageSchema = 4,     // storage-schema.json
};

// The file name of a root schema in the carried set.
constexpr std::string_view SchemaFileName(Schema schema) {
  switch (schema) {
    case Schema::TestSchema:
      return "schema.json";
    case Schema::DUTSchema:
      return "dut-schema.json";
    case Schema::DUTPrePostSchema:
      return "dut-pre-post-schema.json";
    case Schema::WorkflowSchema:
      return "workflow-schema.json";
    case Schema::StorageSchema:
      return "storage-schema.json";
  }
  return "";
}

}  // namespace orvctl::schema
