/*
 * Turns a YAML document and a schema kind into findings, and findings into error text.
 * CheckDocument converts the text to a JSON value, runs the kind's root schema over it and pairs
 * each violation with a source position if asked. ValidateSchema runs the same check without
 * positions and folds the findings into one Status through FindingsText.
 */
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
  // A kind outside the enumeration fails here, and its error is passed on without the "failed to
  // validate schema" prefix.
  auto root = RootSchema(schema);
  if (!root) return Fail(root.error());
  auto violations = (*root)->Validate(document);
  if (!violations) return FailWrap("failed to validate schema", violations.error());
  return violations;
}

}  // namespace

Result<std::vector<Finding>> CheckDocument(std::string_view document, Schema schema,
                                           bool positions) {
  std::vector<Finding> findings;
  yaml::MarkTree marks;
  yaml::Mark error_at;
  // The converted value goes to the validator as it is: the same value as its JSON text would
  // read back as, without writing and reading that text.
  auto value = yaml::ParseYAMLToValue(document, positions ? &marks : nullptr,
                                      positions ? &error_at : nullptr);
  if (!value) {
    // A document that does not convert is a finding, not an error of this function. Its location
    // stays nullopt, which FindingsText relies on to recognise it.
    findings.push_back({.description = Wrap(kConversionFailure, value.error()).message(),
                        .line = error_at.line,
                        .column = error_at.column});
    return findings;
  }
  // The schema is looked up only after conversion, so a malformed document with an unknown kind
  // yields the conversion finding.
  auto violations = validateWithSchema(*value, schema);
  if (!violations) return Fail(violations.error());
  findings.reserve(violations->size());
  for (auto& v : *violations) {
    // The lookup reads the location and key, so it has to come before both are moved into the
    // finding.
    yaml::Mark at = positions ? yaml::FindMark(marks, v.location, v.key) : yaml::Mark{};
    findings.push_back({.location = std::move(v.location),
                        .key = std::move(v.key),
                        .description = std::move(v.description),
                        .line = at.line,
                        .column = at.column});
  }
  return findings;
}

std::string FindingsText(const std::vector<Finding>& findings) {
  if (findings.empty()) return "";
  // Testing the first finding is enough, since CheckDocument returns a conversion failure alone.
  if (!findings.front().location) return findings.front().description;
  std::string text = "invalid YAML:\n";
  for (const auto& f : findings) {
    // An empty location is the document root, printed without a path: "- runs-on is required".
    if (f.location->empty()) {
      text += fmt::format("- {}\n", f.description);
    } else {
      text += fmt::format("- {}: {}\n", json::LocationText(*f.location), f.description);
    }
  }
  // Drops the newline after the last entry; the header line guarantees that text is not empty.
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
