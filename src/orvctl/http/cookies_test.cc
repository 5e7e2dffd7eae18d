/*
 * Runs ResponseCookie over a table of header lists, asking for access_token in every row.
 */
#include "orvctl/http/cookies.h"

#include <gtest/gtest.h>

namespace orvctl::http {
namespace {

TEST(ResponseCookie, LastWellFormedCookieOfTheNameWins) {
  // The name xaccess_token must not match, which rules out a search by substring. In the malformed
  // row the C++ escape stands for one backslash, so that value is refused and the earlier one
  // stays.
  struct Case {
    const char* name;
    base::Headers headers;
    std::optional<std::string> want;
  } cases[] = {
      {"none", {{"Content-Type", "application/json"}}, std::nullopt},
      {"plain", {{"Set-Cookie", "access_token=abc; Path=/; HttpOnly"}}, "abc"},
      {"header name in any case", {{"set-cookie", "access_token=abc"}}, "abc"},
      {"repeated", {{"Set-Cookie", "access_token=one"}, {"Set-Cookie", "access_token=two"}}, "two"},
      {"other names ignored",
       {{"Set-Cookie", "refresh_token=r"}, {"Set-Cookie", "xaccess_token=x"}},
       std::nullopt},
      {"quoted", {{"Set-Cookie", "access_token=\"q v\"; Secure"}}, "q v"},
      {"empty value", {{"Set-Cookie", "access_token=; Max-Age=0"}}, ""},
      {"malformed later one skipped",
       {{"Set-Cookie", "access_token=good"}, {"Set-Cookie", "access_token=bad\\value"}},
       "good"},
      {"no equals sign", {{"Set-Cookie", "access_token"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing optionals keeps an empty value apart from an absent cookie.
    EXPECT_EQ(ResponseCookie(c.headers, "access_token"), c.want);
  }
}

}  // namespace
}  // namespace orvctl::http
