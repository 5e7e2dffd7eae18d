#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/http_client.h"

namespace orvctl::http {

// The value of cookie `name` set by the Set-Cookie headers of `headers`; when the name occurs
// more than once the last well-formed one counts. Surrounding double quotes are removed. A
// cookie whose name or value holds bytes a cookie cannot hold is skipped. nullopt when absent.
std::optional<std::string> ResponseCookie(const base::Headers& headers, std::string_view name);

}  // namespace orvctl::http
