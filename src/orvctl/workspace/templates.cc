#include "orvctl/workspace/templates.h"

#include <fmt/core.h>

#include "orvctl/base/strings.h"

namespace orvctl::workspace {

// Host names under example.com, which can never name a real device.
const Template kWorkflowTemplate{"workflow", R"(# Example Workflow Configuration for {{.Name}}
name: {{.Name}}
description: "This is a sample workflow configuration"
runs-on: dut-example-label
)"};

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
        out += "\xEF\xBF\xBD";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A hand-written filler: the templates use one action, "{{.Name}}", and nothing else of a
// template language.
Result<std::string> fillTemplate(const Template& tmpl, std::string_view name) {
  std::string out;
  std::string_view rest = tmpl.text;
  while (true) {
    size_t open = rest.find("{{");
    if (open == std::string_view::npos) break;
    out.append(rest.substr(0, open));
    size_t close = rest.find("}}", open + 2);
    if (close == std::string_view::npos) {
      return FailWrap(fmt::format("failed to fill {} template", tmpl.name),
                      Error("unclosed action"));
    }
    std::string_view action = base::TrimSpace(rest.substr(open + 2, close - open - 2));
    if (action != ".Name") {
      return FailWrap(fmt::format("failed to fill {} template", tmpl.name),
                      Error(fmt::format("unknown action {}", base::Quote(action))));
    }
    out += EscapeHTML(name);
    rest.remove_prefix(close + 2);
  }
  out.append(rest);
  return out;
}

}  // namespace orvctl::workspace
