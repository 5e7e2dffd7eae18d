/*
 * Decides from a JSON Web Token's exp claim whether the token is due for a refresh. TokenLifetime
 * lets ReadTokenClaims split and decode the token, then compares exp with the environment's clock
 * in nanoseconds. Errors gain a prefix on the way up, so the message names the failing step and
 * segment.
 */
#include "orvctl/login/token_lifetime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orvctl/base/base64.h"
#include "orvctl/base/strings.h"

namespace orvctl::login {

using api::Json;

namespace {

Result<Json> decodeSegment(std::string_view segment, std::string_view what) {
  auto bytes = base::DecodeBase64Url(segment);
  if (!bytes)
    return FailWrap(std::string("could not base64 decode ") + std::string(what), bytes.error());
  auto parsed = api::ParseJsonDocument(*bytes);
  if (!parsed)
    return FailWrap(std::string("could not JSON decode ") + std::string(what), parsed.error());
  // Valid JSON such as [] is not enough, since the claims are looked up by key.
  if (!parsed->is_object()) {
    return Fail(std::string("could not JSON decode ") + std::string(what) +
                ": type must be object, but is " + std::string(json::TypeName(parsed->type())));
  }
  return parsed;
}

}  // namespace

Result<Json> ReadTokenClaims(std::string_view token) {
  auto segments = base::Split(token, '.');
  if (segments.size() != 3) return Fail("token contains an invalid number of segments");
  // The header is decoded only to reject malformed tokens; the third segment is merely counted.
  if (auto header = decodeSegment(segments[0], "header"); !header) return Fail(header.error());
  return decodeSegment(segments[1], "claims");
}

Result<bool> TokenLifetime(const base::Env& env, std::string_view access_token) {
  auto claims = ReadTokenClaims(access_token);
  if (!claims) return FailWrap("failed to parse token", claims.error());
  const Json* exp = claims->Find("exp");
  if (exp == nullptr || !exp->is_number()) return Fail("invalid exp claim in token");

  // Whole seconds, truncated toward zero, kept to ±9e9 s so that nanoseconds fit 64 bits; no
  // real expiry is anywhere near that range.
  constexpr double kLimit = 9e9;
  double seconds = std::trunc(std::strtod(std::string(exp->number()).c_str(), nullptr));
  // Clamping comes before the cast, because converting a double such as 1e300 to a 64-bit integer
  // is undefined.
  if (seconds > kLimit) seconds = kLimit;
  if (seconds < -kLimit) seconds = -kLimit;
  std::int64_t expiry_ns = static_cast<std::int64_t>(seconds) * 1'000'000'000;

  std::int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(env.now().time_since_epoch()).count();
  constexpr std::int64_t kMargin = 60LL * 1'000'000'000;
  // The comparison is strict: an exp exactly 60 seconds ahead gives false.
  return now_ns + kMargin > expiry_ns;
}

}  // namespace orvctl::login
