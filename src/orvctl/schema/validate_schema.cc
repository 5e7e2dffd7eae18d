#include "orvctl/schema/validate_schema.h"

#include <fmt/core.h>

#include "orvctl/schema/schema_set.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace orvctl::schema {

namespace {

Result<std::vector<jsonschema::Violation>> validateWithSchema(std::string_view json,
                                                              Schema schema) {
  auto root = RootSchema(schema);
  if (!root) return Fail(root.error());
  auto violations = (*root)->ValidateJson(json);
  if (!violations) return FailWrap("failed to validate schema", violations.error());
  return violations;
}

}  // namespace

Status ValidateSchema(std::string_view document, Schema schema) {
  auto json = yaml::ParseYAMLToJSON(document);
  if (!json) return FailWrap("failed to parse YAML to JSON", json.error());
  auto violations = validateWithSchema(*json, schema);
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
