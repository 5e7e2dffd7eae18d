#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/schema/validate_schema.h"

namespace orvctl::workspace {

// How `validate` reports: the text for people, or a report for a CI system or an editor.
enum class ReportFormat : std::uint8_t { kText, kJson, kGithub, kGitlab, kJunit };

// The format named `name` ("text", "json", "github", "gitlab", "junit"); fails with the names
// admitted.
Result<ReportFormat> ParseReportFormat(std::string_view name);

// One document as a report shows it.
struct CheckedDocument {
  std::string path;    // relative to the repository root when it lies inside it
  std::string group;   // the workspace it belongs to (a JUnit test suite), in the same form
  std::string schema;  // the root schema file it was checked against
  bool valid = true;
  std::vector<schema::Finding> findings;  // with positions; empty when valid
};

// The report of the documents, in their order, in one of the formats other than kText:
// - kJson: {"valid", "files": [{"path", "schema", "valid", "violations": [{"path", "message",
//   "line", "column"}]}]}, where a violation's "path" is null for a document that is not YAML;
// - kGithub: one "::error file=F,line=L,col=C,title=orvctl validate::message" line per finding;
// - kGitlab: a Code Quality report, a JSON array of issues;
// - kJunit: JUnit XML, a test suite per group and a test case per document.
std::string RenderReport(ReportFormat format, const std::vector<CheckedDocument>& documents);

// GitHub's workflow-command escaping: of a message (%, CR, LF) and of a property (those, ":" and
// ",").
std::string EscapeGithubData(std::string_view text);
std::string EscapeGithubProperty(std::string_view text);

}  // namespace orvctl::workspace
