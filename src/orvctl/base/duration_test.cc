/*
 * Checks the duration functions with tables of cases: accepted texts and their values, rejected
 * texts and their exact messages, and formatted texts that must parse back to the value they came
 * from. Each loop puts the case's text in a trace, so a failure shows which entry it belongs to.
 */
#include "orvctl/base/duration.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Besides plain values the table holds the edges of the grammar: a number with nothing before or
// after its point, several units in a row, a bare zero, both signs, and 2562047h, the largest
// whole number of hours that fits in 64-bit nanoseconds.
TEST(ParseDuration, ReadsTheFlagsAndTheServicesForm) {
  struct Case {
    std::string_view text;
    nanoseconds want;
  } cases[] = {
      {"90s", seconds(90)},
      {"15m", minutes(15)},
      {"1.5h", minutes(90)},
      {"0.2s", milliseconds(200)},
      {".5s", milliseconds(500)},
      {"2.s", seconds(2)},
      {"1h2m3.5s", hours(1) + minutes(2) + milliseconds(3500)},
      {"350ms", milliseconds(350)},
      {"1.5\xC2\xB5s", nanoseconds(1500)},
      {"7us", nanoseconds(7000)},
      {"12ns", nanoseconds(12)},
      {"0", nanoseconds(0)},
      {"+5s", seconds(5)},
      {"-1m", minutes(-1)},
      {"2562047h", hours(2562047)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseDuration(c.text);
    // Reading the value of a failed result is not allowed, so the test stops here and prints the
    // parser's message instead.
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(*parsed, c.want);
  }
}

// The two range cases fail by different routes: 2562048h is a readable number too large for its
// unit, while the twenty nines already overflow as digits are read. Messages are compared whole,
// so changing their wording in ParseDuration means changing it here.
TEST(ParseDuration, RejectsNonsense) {
  struct Case {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"", R"(invalid duration "": expected a number with a unit, such as 90s, 15m or 1.5h)"},
      {"10", R"(invalid duration "10": the number "10" has no unit (h, m, s, ms, us or ns))"},
      {"1h30", R"(invalid duration "1h30": the number "30" has no unit (h, m, s, ms, us or ns))"},
      {"5 s", R"(invalid duration "5 s": unknown unit " s" (h, m, s, ms, us or ns))"},
      {"3d", R"(invalid duration "3d": unknown unit "d" (h, m, s, ms, us or ns))"},
      {"s", R"(invalid duration "s": expected a number with a unit, such as 90s, 15m or 1.5h)"},
      {"1h-5m", R"(invalid duration "1h-5m": unknown unit "h-" (h, m, s, ms, us or ns))"},
      {".s", R"(invalid duration ".s": expected a number with a unit, such as 90s, 15m or 1.5h)"},
      {"2562048h", R"(invalid duration "2562048h": longer than 292 years)"},
      {"99999999999999999999s",
       R"(invalid duration "99999999999999999999s": longer than 292 years)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseDuration(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message(), c.error);
  }
}

// Covers each range of units, the zero minutes and seconds kept after a larger unit, a negative
// value, and a single nanosecond beside 30 hours, which shows that the fraction keeps its leading
// zeros.
TEST(FormatDuration, WritesWhatParseDurationReads) {
  struct Case {
    nanoseconds duration;
    std::string_view text;
  } cases[] = {
      {nanoseconds(0), "0s"},
      {seconds(90), "1m30s"},
      {minutes(90), "1h30m0s"},
      {milliseconds(3500), "3.5s"},
      {milliseconds(350), "350ms"},
      {nanoseconds(1500), "1.5\xC2\xB5s"},
      {nanoseconds(12), "12ns"},
      {-seconds(2), "-2s"},
      {hours(30) + nanoseconds(1), "30h0m0.000000001s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatDuration(c.duration), c.text);
    // The round trip must give back the exact count, so no case may lose a nanosecond to the
    // parser's floating-point fraction.
    auto back = ParseDuration(c.text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.duration);
  }
}

}  // namespace
}  // namespace orvctl::base
