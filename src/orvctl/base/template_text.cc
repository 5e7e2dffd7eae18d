#include "orvctl/base/template_text.h"

#include "orvctl/base/strings.h"

namespace orvctl::base {

Result<std::string> FillTemplate(std::string_view text, const TemplateAction& fill) {
  std::string out;
  std::string_view rest = text;
  while (true) {
    std::size_t open = rest.find("{{");
    if (open == std::string_view::npos) break;
    out.append(rest.substr(0, open));
    std::size_t close = rest.find("}}", open + 2);
    if (close == std::string_view::npos) return Fail("unclosed action");
    auto value = fill(TrimSpace(rest.substr(open + 2, close - open - 2)));
    if (!value) return Fail(value.error());
    out += *value;
    rest.remove_prefix(close + 2);
  }
  out.append(rest);
  return out;
}

}  // namespace orvctl::base
