#pragma once

#include "orvctl/base/error.h"
#include "orvctl/jsonschema/validator.h"
#include "orvctl/schema/schema_kind.h"

namespace orvctl::schema {

// The start-up work of the schema subsystem, done once per process (later calls return the
// first outcome): compiles the placeholder patterns, registers every ".json" file of the carried
// set "json-schemas" under its base name and compiles the five root schemas. Fails with
// "failed to read directory %s: %v", "failed to read file %s: %v", "failed to load schema %s: %v"
// or "failed to compile <kind> schema: %v"; with an intact set it cannot fail.
Status LoadSchemaSet();

// The compiled root schema for `schema`; fails with "unknown schema type: %v" for a value outside
// the enumeration, or with the load failure when LoadSchemaSet fails.
Result<const jsonschema::CompiledSchema*> RootSchema(Schema schema);

}  // namespace orvctl::schema
