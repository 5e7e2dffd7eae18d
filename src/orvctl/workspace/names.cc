#include "orvctl/workspace/names.h"

#include "orvctl/base/utf8.h"

namespace orvctl::workspace {

std::optional<std::string_view> nameFault(std::string_view name) {
  for (size_t i = 0; i < name.size();) {
    base::Utf8Char c = base::DecodeUtf8(name.substr(i));
    if (c.fault != base::Utf8Fault::kNone) return "it is not valid UTF-8";
    char32_t cp = c.code_point;
    // C0 and C1 controls, DEL, and the two line and paragraph separators YAML breaks lines at.
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029) {
      return "it must not contain control characters";
    }
    if (cp == '/') return "it must not contain \"/\"";
    i += c.length;
  }
  return std::nullopt;
}

}  // namespace orvctl::workspace
