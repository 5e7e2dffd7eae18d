// The lifetime of an access token read from its claims, at a fixed clock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/login/token_lifetime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const orvctl::base::Env env = [] {
    orvctl::base::Env e;
    e.now = [] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    };
    return e;
  }();
  std::string_view token(reinterpret_cast<const char*>(data), size);
  (void)orvctl::login::TokenLifetime(env, token);
  (void)orvctl::login::ReadTokenClaims(token);
  return 0;
}
