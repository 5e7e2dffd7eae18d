#include "orvctl/api/auth_token.h"

#include <fmt/core.h>

#include "orvctl/base/unicode.h"
#include "orvctl/base/url.h"

namespace orvctl::api {

std::string AuthToken::scopedURL(std::initializer_list<std::string_view> segments,
                                 bool with_org) const {
  std::string url = fmt::format("{}/{}", api_url, "v0");
  // The organisation is lower-cased by the Unicode tables, as the service compares it.
  if (with_org) url += "/" + base::EscapePathSegment(base::ToLowerUnicode(user_org));
  for (std::string_view segment : segments) url += "/" + base::EscapePathSegment(segment);
  return url;
}

}  // namespace orvctl::api
