#include "orvctl/base/url.h"

namespace orvctl::base {

URLParts SplitURL(std::string_view url) {
  URLParts parts;
  std::string_view rest = url;
  if (size_t colon = url.find("://"); colon != std::string_view::npos) {
    parts.scheme = url.substr(0, colon);
    rest = url.substr(colon + 3);
  }
  size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parts.has_userinfo = true;
    parts.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  parts.host = authority;
  if (authority_end != std::string_view::npos) parts.tail = rest.substr(authority_end);
  return parts;
}

bool ValidScheme(std::string_view scheme) {
  if (scheme.empty()) return false;
  for (char c : scheme) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace orvctl::base
