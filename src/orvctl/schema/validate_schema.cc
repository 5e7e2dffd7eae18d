#include "orvctl/schema/validate_schema.h"

#include <utility>

#include <fmt/core.h>

#include "orvctl/schema/schema_set.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace orvctl::schema {

namespace {

constexpr std::string_view kConversionFailure = "failed to parse YAML to JSON";

Result<std::vector<jsonschema::Violation>> validateWithSchema(const json::JsonValue& document,
                                                              Schema schema) {
  auto root = RootSchema(schema);
  if (!root) return Fail(root.error());
  auto violations = (*root)->Validate(document);
  if (!violations) return FailWrap("failed to validate schema", violations.error());
  return violations;
}

// The key a violation is about, where the node to point at is that key rather than the value
// at the violation's location: the key that is not allowed.
std::string_view keyOf(std::string_view description) {
  constexpr std::string_view kPrefix = "Additional property ";
  constexpr std::string_view kSuffix = " is not allowed";
  if (description.size() < kPrefix.size() + kSuffix.size() || !description.starts_with(kPrefix) ||
      !description.ends_with(kSuffix)) {
    return {};
  }
  return description.substr(kPrefix.size(), description.size() - kPrefix.size() - kSuffix.size());
}

// Reads `document` again with its marks and gives each finding its position.
void locate(std::string_view document, std::vector<Finding>& findings) {
  yaml::Mark error_at;
  auto marks = yaml::ReadMarks(document, &error_at);
  for (Finding& finding : findings) {
    yaml::Mark at = error_at;
    if (marks && !finding.field.empty()) {
      at = yaml::FindMark(*marks, finding.field, keyOf(finding.description));
    }
    finding.line = at.line;
    finding.column = at.column;
  }
}

}  // namespace

Result<std::vector<Finding>> CheckDocument(std::string_view document, Schema schema,
                                           bool positions) {
  std::vector<Finding> findings;
  // The converted value goes to the validator as it is: the same value as its JSON text would
  // read back as, without writing and reading that text.
  auto value = yaml::ParseYAMLToValue(document);
  if (!value) {
    findings.push_back({"", Wrap(kConversionFailure, value.error()).message()});
  } else {
    auto violations = validateWithSchema(*value, schema);
    if (!violations) return Fail(violations.error());
    findings.reserve(violations->size());
    for (auto& v : *violations) {
      findings.push_back({std::move(v.field), std::move(v.description)});
    }
  }
  if (positions && !findings.empty()) locate(document, findings);
  return findings;
}

std::string FindingsText(const std::vector<Finding>& findings) {
  if (findings.empty()) return "";
  if (findings.front().field.empty()) return findings.front().description;
  std::string text = "invalid YAML:\n";
  for (const auto& f : findings) {
    if (f.field == "(root)") {
      text += fmt::format("- {}\n", f.description);
    } else {
      text += fmt::format("- {}: {}\n", f.field, f.description);
    }
  }
  text.pop_back();
  return text;
}

Status ValidateSchema(std::string_view document, Schema schema) {
  auto findings = CheckDocument(document, schema, false);
  if (!findings) return Fail(findings.error());
  if (findings->empty()) return Ok();
  return Fail(FindingsText(*findings));
}

}  // namespace orvctl::schema
