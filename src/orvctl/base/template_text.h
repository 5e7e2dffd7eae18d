#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::base {

// Gives the text of one "{{ ... }}" action (what stands between the braces, spaces trimmed), or
// fails.
using TemplateAction = std::function<Result<std::string>(std::string_view action)>;

// `text` with every "{{ ... }}" action replaced by what `fill` gives for it; the replacements are
// not scanned again. Fails with "unclosed action" for a "{{" without "}}", or with the failure of
// `fill`. A hand-written filler: the templates use single-name actions and nothing else of a
// template language.
Result<std::string> FillTemplate(std::string_view text, const TemplateAction& fill);

}  // namespace orvctl::base
