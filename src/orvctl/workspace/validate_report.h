#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"
#include "orvctl/workspace/checked.h"

namespace orvctl::workspace {

// How `validate` reports: the text for people, or a report for a CI system or an editor.
enum class ReportFormat : std::uint8_t { kText, kJson, kGithub, kGitlab, kJunit };

// The format named `name` ("text", "json", "github", "gitlab", "junit"); fails with the names
// admitted.
Result<ReportFormat> ParseReportFormat(std::string_view name);

struct RenderOptions {
  bool color = false;  // the text's verdicts in red and green
  // The formats other than text name files relative to this directory where they lie below it
  // (and else as the walk formed them); empty: as the walk formed them.
  std::filesystem::path root;
};

// A run's outcome in one format. Only the text renders the events (and no more than the failure
// left); the others render the documents:
// - kText: "Validating files in <path>..." per path, then per workspace folder "- <folder>", a
//   red "  - <file>: invalid YAML:" block per invalid document with "    - <location>:
//   <description>" lines, and a green "  - passed" where none was; a file given by its path gets
//   "- validation passed" instead. Names, keys and values from the repository show their control
//   characters, line ends included, as "\x0a".
// - kJson: {"valid", "files": [{"path", "schema", "valid", "violations": [{"path", "message",
//   "line", "column"}]}]}, where a violation's "path" is null for a document that is not YAML;
// - kGithub: one "::error file=F,line=L,col=C,title=orvctl validate::message" line per finding;
// - kGitlab: a Code Quality report, a JSON array of issues;
// - kJunit: JUnit XML, a test suite per group and a test case per document.
std::string RenderReport(ReportFormat format, const Checked& checked,
                         const RenderOptions& options = {});

// GitHub's workflow-command escaping: of a message (%, CR, LF) and of a property (those, ":" and
// ",").
std::string EscapeGithubData(std::string_view text);
std::string EscapeGithubProperty(std::string_view text);

// The text report (kText).
std::string RenderText(const Checked& checked, bool color);

}  // namespace orvctl::workspace
