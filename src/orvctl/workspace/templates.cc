/*
 * Holds the built-in sample documents and fills a name into them. fillTemplate passes a template's
 * text to base::FillTemplate with a callback that turns an action into its replacement. The name
 * is HTML-escaped first and, for the yaml action, then goes through YAMLValue, so quoting is
 * decided on the text that really lands in the document. YAMLValue makes that decision by parsing
 * two trial documents.
 */
#include "orvctl/workspace/templates.h"

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/base/template_text.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace orvctl::workspace {

// Host names under example.com, which can never name a real device.
const Template kWorkflowTemplate{"workflow", R"(# Example Workflow Configuration for {{.Name}}
name: {{.Name | yaml}}
description: "This is a sample workflow configuration"
runs-on: dut-example-label
)"};

// The name appears only in the heading comment, so it needs no YAML quoting, but a line break in
// it would end the comment and spill into the document.
const Template kTestTemplate{"test", R"(# Example Test Configuration for {{.Name}}
name: Example Test
description: This is a sample test configuration

binary-not-required: true

stages:
- name: Example Stage
  steps:
  - cmd: cmd
    name: Example Step
    transport:
      proto: local
    parameters:
      executable: echo
      args: ["Hello, World!"]
)"};

const Template kDutTemplate{"dut", R"(# Example Device-under-Test Configuration for {{.Name}}
name: Example-DUT
label: dut-example-label
attributes:
  Host: "dut-01.example.com"
  Flasher: "flasher-01.example.com"
)"};

// There is no action in this text, so the name given to fillTemplate does not affect the result.
const Template kPreStageTemplate{"pre-stage", R"( #Example Pre-Stage for a device
pre-stage:
  - cmd: cmd
    name: Prepare the DUT
    transport:
      proto: local
    parameters:
      executable: echo
      args: ["Hello from the Prestage. Templating works here!"]
)"};

const Template kPostStageTemplate{"post-stage", R"(# Example Post-Stage for a device
post-stage:
  - cmd: cmd
    name: Clean up the DUT
    transport:
      proto: local
    parameters:
      executable: echo
      args: ["Hello from the Poststage. Templating works here as well!"]
)"};

// Each input byte is replaced at most once, so "<" becomes "&lt;" and its ampersand is not escaped
// again. Bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string EscapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '+':
        out += "&#43;";
        break;
      case '\0':
        // These three bytes are U+FFFD, the replacement character, in UTF-8.
        out += "\xEF\xBF\xBD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string YAMLValue(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The YAML reader that validates the documents decides: a text that reads back as the same
  // string stays as it is, anything else (a number, a boolean, null, a flow sequence, a text cut
  // at " #") is quoted.
  auto plain = yaml::ParseYAMLToJSON(fmt::format("v: {}\n", text));
  auto expected = yaml::ParseYAMLToJSON(fmt::format("v: {}\n", quoted));
  // For "2024" the plain form gives a number and the quoted one a string, so the quoted form is
  // returned; for "fw-images" both give the same string and the text stays bare. If either parse
  // fails, the quoted form is returned.
  if (plain && expected && *plain == *expected) return std::string(text);
  return quoted;
}

Result<std::string> fillTemplate(const Template& tmpl, std::string_view name) {
  auto filled = base::FillTemplate(tmpl.text, [&](std::string_view action) -> Result<std::string> {
    if (action == ".Name") return EscapeHTML(name);
    if (action == ".Name | yaml") return YAMLValue(EscapeHTML(name));
    return Fail(fmt::format("unknown action {}", base::Quote(action)));
  });
  if (!filled)
    return FailWrap(fmt::format("failed to fill {} template", tmpl.name), filled.error());
  return filled;
}

}  // namespace orvctl::workspace
