#include "orvctl/base/ulid.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(Ulid, RoundTrip) {
  const char* texts[] = {
      "00000000000000000000000000",
      "01ARZ3NDEKTSV4RRFFQ69G5FAV",
      "7ZZZZZZZZZZZZZZZZZZZZZZZZZ",
      "01HQ3V5KCMW8Z1T0Q6A9J2B4XY",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto parsed = ParseUlid(text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(parsed->String(), text);
  }
}

TEST(Ulid, KnownBits) {
  auto max = ParseUlid("7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
  ASSERT_TRUE(max.has_value());
  for (auto b : max->bytes()) EXPECT_EQ(b, 0xff);

  std::array<std::uint8_t, 16> one{};
  one[15] = 1;
  EXPECT_EQ(Ulid(one).String(), "00000000000000000000000001");
  std::array<std::uint8_t, 16> top{};
  top[0] = 0x80;
  EXPECT_EQ(Ulid(top).String(), "40000000000000000000000000");

  EXPECT_TRUE(Ulid().IsZero());
  EXPECT_EQ(Ulid().String(), "00000000000000000000000000");
  EXPECT_FALSE(Ulid(one).IsZero());
}

TEST(Ulid, LowerCaseAccepted) {
  auto parsed = ParseUlid("01arz3ndektsv4rrffq69g5fav");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->String(), "01ARZ3NDEKTSV4RRFFQ69G5FAV");
}

// Only the length and the first character are checked; a character outside the alphabet sets
// all bits of the bytes its group falls in, so one odd identifier does not fail a listing.
TEST(Ulid, CharactersOutsideTheAlphabetDecode) {
  struct Case {
    std::string text, decoded;
  } cases[] = {
      {"01J0000000000000000000000U", "01J0000000000000000000007Z"},
      {"000000000000-0000000000000", "000000000003Z0000000000000"},
      {"0000000000000000000000000i", "0000000000000000000000007Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseUlid(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(parsed->String(), c.decoded);
  }
}

TEST(Ulid, Errors) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "ulid: bad data size when unmarshaling"},
      {"01ARZ3NDEKTSV4RRFFQ69G5FA", "ulid: bad data size when unmarshaling"},
      {"01ARZ3NDEKTSV4RRFFQ69G5FAVV", "ulid: bad data size when unmarshaling"},
      {"80000000000000000000000000", "ulid: overflow when unmarshaling"},
      {"Z0000000000000000000000000", "ulid: overflow when unmarshaling"},
      {"U000000000000000000000000U", "ulid: overflow when unmarshaling"},
      {"!0000000000000000000000000", "ulid: overflow when unmarshaling"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = ParseUlid(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

}  // namespace
}  // namespace orvctl::base
