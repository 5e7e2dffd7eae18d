#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::workspace {

// A built-in document template; "{{.Name}}" stands for the workflow name.
struct Template {
  std::string_view name;  // "workflow", "test", "dut", "pre-stage" or "post-stage"
  std::string_view text;
};

extern const Template kWorkflowTemplate;
extern const Template kTestTemplate;
extern const Template kDutTemplate;
extern const Template kPreStageTemplate;
extern const Template kPostStageTemplate;

// `text` escaped for HTML text: & < > " ' + and NUL replaced.
std::string EscapeHTML(std::string_view text);

// The template with every "{{.Name}}" replaced by the escaped `name`. Fails with
// "failed to fill <template> template: <cause>" for any other or an unclosed action.
Result<std::string> fillTemplate(const Template& tmpl, std::string_view name);

}  // namespace orvctl::workspace
