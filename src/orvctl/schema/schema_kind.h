#pragma once

namespace orvctl::schema {

// The five root schemas of the carried set.
enum class Schema : unsigned {
  TestSchema = 0,        // schema.json
  DUTSchema = 1,         // dut-schema.json
  DUTPrePostSchema = 2,  // dut-pre-post-schema.json
  WorkflowSchema = 3,    // workflow-schema.json
  StorageSchema = 4,     // storage-schema.json
};

}  // namespace orvctl::schema
