#include "orvctl/base/http_client.h"

#include "orvctl/base/strings.h"

namespace orvctl::base {

std::optional<std::string> HeaderValue(const Headers& headers, std::string_view name) {
  std::string wanted = ToLower(name);
  for (const auto& [key, value] : headers) {
    if (ToLower(key) == wanted) return value;
  }
  return std::nullopt;
}

std::vector<std::string> HeaderValues(const Headers& headers, std::string_view name) {
  std::string wanted = ToLower(name);
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (ToLower(key) == wanted) values.push_back(value);
  }
  return values;
}

}  // namespace orvctl::base
