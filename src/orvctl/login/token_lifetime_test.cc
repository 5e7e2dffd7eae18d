/*
 * Checks the 60-second margin and the error texts of TokenLifetime against a scripted clock, so
 * the results do not depend on when the tests run.
 */
#include "orvctl/login/token_lifetime.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"
#include "tests/support/test_jwt.h"

namespace orvctl::login {
namespace {

using orvctl::testing::MakeTestJwt;
using orvctl::testing::ScriptedEnv;

TEST(TokenLifetime, ExpiringWithinSixtySeconds) {
  ScriptedEnv t;
  // With this clock the margin ends at 1700000060; an exp below that counts as expiring.
  t.now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  struct Case {
    // Kept as text so that fractions, exponents and very large numbers reach the parser exactly as
    // written. The value 18446744073709551615 does not fit a signed 64-bit integer; it is limited
    // to 9000000000 seconds, still far ahead of the clock, hence false.
    std::string exp;
    bool expiring;
  } cases[] = {
      {"1700000030", true},   // 30 s ahead
      {"1700000120", false},  // 120 s ahead
      {"1700000060", false},  // exactly 60 s ahead is not "after"
      {"1700000059", true},
      {"1700000060.9", false},  // truncated to 60 s
      {"1700000059.99", true},  // truncated to 59 s
      {"1699999000", true},     // already expired
      {"-5", true},
      {"1e300", false},
      {"-1e300", true},
      {"18446744073709551615", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exp);
    auto expiring = TokenLifetime(t.env, MakeTestJwt(R"({"sub":"u","exp":)" + c.exp + "}"));
    ASSERT_TRUE(expiring.has_value()) << expiring.error().message();
    EXPECT_EQ(*expiring, c.expiring);
  }
  // Sub-second parts of the clock count too: 60 s from 0.5 s past the second is after exp.
  t.now += std::chrono::milliseconds(500);
  EXPECT_TRUE(TokenLifetime(t.env, MakeTestJwt(R"({"exp":1700000060})")).value());
}

// Errors found while splitting or decoding carry the "failed to parse token" prefix. Those about
// exp do not, because the claims have been read by then. The "sig" segments cause no error of
// their own, as the third segment is not decoded.
TEST(TokenLifetime, Errors) {
  ScriptedEnv t;
  struct Case {
    std::string token, message;
  } cases[] = {
      {"not-a-jwt", "failed to parse token: token contains an invalid number of segments"},
      {"", "failed to parse token: token contains an invalid number of segments"},
      {"a.b.c.d", "failed to parse token: token contains an invalid number of segments"},
      {"eyJhbGciOiJIUzI1NiJ9.!!!.sig",
       "failed to parse token: could not base64 decode claims: illegal base64 data at input byte 0"},
      {"eyJhbGciOiJIUzI1NiJ9.bm90IGpzb24.sig",
       "failed to parse token: could not JSON decode claims: invalid JSON at byte 1: expected "
       "true, false or null"},
      {"W10.e30.sig",
       "failed to parse token: could not JSON decode header: type must be object, "
       "but is array"},
      {MakeTestJwt(R"({"sub":"u"})"), "invalid exp claim in token"},
      {MakeTestJwt(R"({"exp":"1700000000"})"), "invalid exp claim in token"},
      {MakeTestJwt(R"({"exp":null})"), "invalid exp claim in token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    auto expiring = TokenLifetime(t.env, c.token);
    ASSERT_FALSE(expiring.has_value());
    EXPECT_EQ(expiring.error().message(), c.message);
  }
}

}  // namespace
}  // namespace orvctl::login
