/*
 * Checks the codec against fixed pairs of bytes and text, in both directions for the standard
 * alphabet and by decoding alone for the URL-safe one. The error cases pin the exact byte position
 * named in the message.
 */
#include "orvctl/base/base64.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(Base64, RoundTrip) {
  struct Case {
    std::string data, text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EncodeBase64(c.data), c.text);
    auto decoded = DecodeBase64(c.text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, c.data);
  }
  EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy").value(), "foobar");
}

// Positions count from zero. In "Zg=a" the "=" is not at the end, so it is no padding but an
// illegal symbol at byte 2.
TEST(Base64, Errors) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"Zg", "illegal base64 data at input byte 1"},
      {"Zm9", "illegal base64 data at input byte 2"},
      {"Z===", "illegal base64 data at input byte 1"},
      {"Zm-v", "illegal base64 data at input byte 2"},
      {"Zg=a", "illegal base64 data at input byte 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto decoded = DecodeBase64(c.text);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message(), c.message);
  }
}

TEST(Base64, UrlAlphabetWithOptionalPadding) {
  EXPECT_EQ(DecodeBase64Url("AP_-").value(), std::string("\x00\xff\xfe", 3));
  EXPECT_EQ(DecodeBase64Url("Zg").value(), "f");
  EXPECT_EQ(DecodeBase64Url("Zg==").value(), "f");
  EXPECT_FALSE(DecodeBase64Url("AP/+").has_value());
  // A lone symbol carries six bits, too few for a byte.
  EXPECT_FALSE(DecodeBase64Url("Z").has_value());
}

}  // namespace
}  // namespace orvctl::base
