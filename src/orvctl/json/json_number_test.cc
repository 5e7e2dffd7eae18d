#include "orvctl/json/json_number.h"

#include <gtest/gtest.h>

namespace orvctl::json {
namespace {

Decimal D(std::string_view literal) {
  auto d = Decimal::Parse(literal);
  EXPECT_TRUE(d.has_value()) << literal;
  return d.value_or(Decimal());
}

TEST(Decimal, RejectsWhatIsNotAJsonNumber) {
  for (std::string_view text :
       {"", "-", "01", "1.", ".5", "1e", "1e+", "+1", "0x10", "1 ", "NaN"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Decimal::Parse(text).has_value());
  }
}

TEST(Decimal, IsInteger) {
  struct Case {
    std::string_view literal;
    bool integer;
  } cases[] = {
      {"1", true},    {"1.0", true},   {"1e3", true},     {"1.5e300", true},
      {"-0", true},   {"0.0", true},   {"1.25e2", true},  {"12345678901234567890123", true},
      {"1.5", false}, {"1e-1", false}, {"1.25e1", false}, {"-0.000001", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(D(c.literal).IsInteger(), c.integer);
  }
}

TEST(Decimal, CompareIsExact) {
  struct Case {
    std::string_view a, b;
    int want;
  } cases[] = {
      {"0.1", "0.10", 0},
      {"1e2", "100", 0},
      {"0", "-0", 0},
      {"-1", "1", -1},
      {"-2", "-10", 1},
      {"1e-400", "0", 1},
      {"9007199254740993", "9007199254740992", 1},
      {"972783798187987123879878123.188781371", "972783798187987123879878123.18878137", 1},
      {"18446744073709551615", "18446744073709551600", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
    EXPECT_EQ(D(c.a).Compare(D(c.b)), c.want);
    EXPECT_EQ(D(c.b).Compare(D(c.a)), -c.want);
  }
}

TEST(Decimal, IsMultipleOfIsExact) {
  struct Case {
    std::string_view value, divisor;
    bool want;
  } cases[] = {
      {"0.3", "0.1", true},
      {"0.0075", "0.0001", true},
      {"0.00751", "0.0001", false},
      {"10", "2.5", true},
      {"7", "2", false},
      {"0", "7", true},
      {"-4", "2", true},
      {"1e308", "0.123456789", false},
      {"1e30", "3", false},
      {"3e30", "3", true},
      {"1", "1e-400", true},
      {"1e-400", "1", false},
      {"123456789012345678901234567890", "1234567890123456789", false},
      {"123456789012345678900000000000", "1234567890123456789", true},
      {"5", "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + std::string(c.divisor));
    EXPECT_EQ(D(c.value).IsMultipleOf(D(c.divisor)), c.want);
  }
}

TEST(Decimal, FormatsLikeBigFloat) {
  struct Case {
    std::string_view literal, text;
  } cases[] = {
      {"65535", "65535"},
      {"1.5", "1.5"},
      {"1.50", "1.5"},
      {"0.1", "0.1"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"-0.000012345", "-1.2345e-05"},
      {"1000000", "1e+06"},
      {"123456", "123456"},
      {"1234567", "1.234567e+06"},
      {"1234567890", "1.23456789e+09"},
      {"12345678901", "1.2345678901e+10"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"0", "0"},
      {"-0.0", "0"},
      {"1e400", "1e+400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(D(c.literal).Format(), c.text);
  }
}

TEST(Decimal, ToInt64) {
  EXPECT_EQ(D("2.0").ToInt64(), 2);
  EXPECT_EQ(D("1e3").ToInt64(), 1000);
  EXPECT_EQ(D("-9223372036854775808").ToInt64(), INT64_MIN);
  EXPECT_EQ(D("9223372036854775808").ToInt64(), std::nullopt);
  EXPECT_EQ(D("1.5").ToInt64(), std::nullopt);
  EXPECT_EQ(D("1e30").ToInt64(), std::nullopt);
}

}  // namespace
}  // namespace orvctl::json
