#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/base64.h"

namespace orvctl::testing {

// An unsigned-looking JSON Web Token whose claims are `claims_json`, for tests.
inline std::string MakeTestJwt(std::string_view claims_json) {
  auto url = [](std::string_view text) {
    std::string b = base::EncodeBase64(text);
    for (char& c : b) {
      if (c == '+') c = '-';
      if (c == '/') c = '_';
    }
    while (!b.empty() && b.back() == '=') b.pop_back();
    return b;
  };
  return url(R"({"alg":"HS256","typ":"JWT"})") + "." + url(claims_json) + ".c2lnbmF0dXJl";
}

}  // namespace orvctl::testing
