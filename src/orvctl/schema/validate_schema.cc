#include "orvctl/schema/validate_schema.h"

#include <fmt/core.h>

#include "orvctl/schema/schema_set.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace orvctl::schema {

namespace {

Result<std::vector<jsonschema::Violation>> validateWithSchema(const json::JsonValue& document,
                                                              Schema schema) {
  auto root = RootSchema(schema);
  if (!root) return Fail(root.error());
  auto violations = (*root)->Validate(document);
  if (!violations) return FailWrap("failed to validate schema", violations.error());
  return violations;
}

}  // namespace

Status ValidateSchema(std::string_view document, Schema schema) {
  // The converted value goes to the validator as it is: the same value as its JSON text would
  // read back as, without writing and reading that text.
  auto value = yaml::ParseYAMLToValue(document);
  if (!value) return FailWrap("failed to parse YAML to JSON", value.error());
  auto violations = validateWithSchema(*value, schema);
  if (!violations) return Fail(violations.error());
  if (violations->empty()) return Ok();
  std::string text = "invalid YAML:\n";
  for (const auto& v : *violations) {
    if (v.field == "(root)") {
      text += fmt::format("- {}\n", v.description);
    } else {
      text += fmt::format("- {}: {}\n", v.field, v.description);
    }
  }
  text.pop_back();
  return Fail(std::move(text));
}

}  // namespace orvctl::schema
