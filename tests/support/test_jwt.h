#pragma once

#include <chrono>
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

// An access token whose "exp" lies `left` from now on the real clock, as a started binary sees
// it.
inline std::string TestJwtExpiringIn(std::chrono::seconds left) {
  auto exp = std::chrono::duration_cast<std::chrono::seconds>(
                 (std::chrono::system_clock::now() + left).time_since_epoch())
                 .count();
  return MakeTestJwt(R"({"sub":"ada","exp":)" + std::to_string(exp) + "}");
}

}  // namespace orvctl::testing
