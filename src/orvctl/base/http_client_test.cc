/*
 * Checks ParseRetryAfter against a fixed `now`, so that the wait for a date is an exact number of
 * seconds.
 */
#include "orvctl/base/http_client.h"

#include <chrono>

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(ParseRetryAfter, SecondsAndDates) {
  // Fri, 31 Dec 1999 23:59:00 GMT
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(946684740));
  // The two later dates lie 59 s and 120 s after `now`, the second across the year's end. Of the
  // last two texts, one has the right length but no known month, the other has 30 characters
  // instead of 29.
  struct Case {
    std::string_view value;
    std::optional<std::chrono::seconds> want;
  } cases[] = {
      {"120", std::chrono::seconds(120)},
      {" 0 ", std::chrono::seconds(0)},
      {"99999999999999999999", std::chrono::seconds(999999999)},
      {"Fri, 31 Dec 1999 23:59:59 GMT", std::chrono::seconds(59)},
      {"Sat, 01 Jan 2000 00:01:00 GMT", std::chrono::seconds(120)},
      {"Thu, 01 Jan 1970 00:00:00 GMT", std::chrono::seconds(0)},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {"Fri, 31 Foo 1999 23:59:59 GMT", std::nullopt},
      {"Friday, 31-Dec-99 23:59:59 GMT", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseRetryAfter(c.value, now), c.want);
  }
}

}  // namespace
}  // namespace orvctl::base
