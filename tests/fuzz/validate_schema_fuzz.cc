// A YAML document validated against one root schema of the carried set: the first byte picks the
// schema, the rest is the document. The verdict is nothing or an error text, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvctl/schema/schema_kind.h"
#include "orvctl/schema/schema_set.h"
#include "orvctl/schema/validate_schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using orvctl::schema::Schema;
  if (size == 0) return 0;
  if (!orvctl::schema::LoadSchemaSet()) std::abort();  // the carried set always loads
  auto schema = static_cast<Schema>(data[0] % 5);
  std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);
  auto verdict = orvctl::schema::ValidateSchema(document, schema);
  if (!verdict && verdict.error().message().empty()) std::abort();
  return 0;
}
