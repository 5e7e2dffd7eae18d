// The text report of validate: what people read at a terminal and in a CI job's log.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/env.h"
#include "orvctl/base/strings.h"
#include "orvctl/json/location.h"
#include "orvctl/workspace/validate_report.h"

namespace orvctl::workspace {

namespace {

// Text from the repository (a file name, a key, a value) inside a line of the report: it shows
// its control characters, line ends included, so that it can neither move the terminal nor
// write lines of its own, which a CI runner would read as its commands.
std::string inLine(std::string_view text) { return base::ShowControlsInLine(text); }

// The findings of an invalid document: "invalid YAML:" and a "- <location>: <description>" line
// per violation ("- <description>" at the root), or the reason the document could not be
// checked.
std::string findingsText(const std::vector<schema::Finding>& findings) {
  // The reader's message may run over several lines of its own; what it quotes of the document
  // stays within them.
  if (!findings.front().location) return base::ShowControls(findings.front().description);
  std::string text = "invalid YAML:";
  for (const schema::Finding& finding : findings) {
    text += "\n- ";
    if (!finding.location->empty()) {
      text += inLine(json::LocationText(*finding.location));
      text += ": ";
    }
    text += inLine(finding.description);
  }
  return text;
}

// The lines that report a document invalid. Every "- " of the findings' text is indented below
// the file's line, a dash inside a key or a message included.
std::string invalidLines(const CheckedDocument& document) {
  return fmt::format("  - {}: {}\n", inLine(document.path),
                     base::ReplaceAll(findingsText(document.findings), "- ", "    - "));
}

}  // namespace

std::string RenderText(const Checked& checked, bool color) {
  base::Env painter;
  painter.color = color;
  std::string out;
  bool failed = false;  // a document of the current folder (or file) was invalid
  for (const RunEvent& event : checked.events) {
    switch (event.kind) {
      case RunEvent::Kind::kPath:
        out += fmt::format("Validating files in {}...\n", inLine(event.text));
        failed = false;
        break;
      case RunEvent::Kind::kSkipped:
        out += fmt::format("- skipped {}: its name does not end in .yaml or .yml\n",
                           inLine(event.text));
        break;
      case RunEvent::Kind::kFolder:
        out += fmt::format("- {}\n", inLine(event.text));
        failed = false;
        break;
      case RunEvent::Kind::kDocument: {
        const CheckedDocument& document = checked.documents[event.document];
        if (document.valid()) break;
        failed = true;
        out += base::Paint(painter, base::Color::kRed, invalidLines(document));
        break;
      }
      case RunEvent::Kind::kFolderEnd:
        if (!failed) out += base::Paint(painter, base::Color::kGreen, "  - passed\n");
        break;
      case RunEvent::Kind::kFileEnd:
        if (!failed) out += base::Paint(painter, base::Color::kGreen, "- validation passed\n");
        break;
    }
  }
  return out;
}

}  // namespace orvctl::workspace
