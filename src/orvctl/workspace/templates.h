#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::workspace {

// A built-in document template; "{{.Name}}" stands for the workflow name, "{{.Name | yaml}}" for
// the name as a YAML value.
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

// `text` as a YAML scalar that reads back as exactly `text`: unchanged when the plain form does,
// else in double quotes with quotes and backslashes escaped. `text` holds no control characters.
std::string YAMLValue(std::string_view text);

// The template with every "{{.Name}}" replaced by the escaped `name`, and "{{.Name | yaml}}" by
// its YAMLValue. Fails with
// "failed to fill <template> template: <cause>" for any other or an unclosed action.
Result<std::string> fillTemplate(const Template& tmpl, std::string_view name);

}  // namespace orvctl::workspace
