#include "orvctl/base/url.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(SplitURL, Parts) {
  struct Case {
    const char* url;
    const char* scheme;
    bool has_userinfo;
    const char* userinfo;
    const char* host;
    const char* tail;
  } cases[] = {
      {"https://h.example/a?b#c", "https", false, "", "h.example", "/a?b#c"},
      {"https://u:p@w@h:8443", "https", true, "u:p@w", "h:8443", ""},
      {"http://@h?q", "http", true, "", "h", "?q"},
      {"https://[::1]:80/x", "https", false, "", "[::1]:80", "/x"},
      {"h.example/path", "", false, "", "h.example", "/path"},
      {"://h#f", "", false, "", "h", "#f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    URLParts parts = SplitURL(c.url);
    EXPECT_EQ(parts.scheme, c.scheme);
    EXPECT_EQ(parts.has_userinfo, c.has_userinfo);
    EXPECT_EQ(parts.userinfo, c.userinfo);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.tail, c.tail);
  }
}

TEST(ValidScheme, LettersDigitsAndPlusMinusDot) {
  for (const char* ok : {"https", "git+ssh", "a.b-c1"}) EXPECT_TRUE(ValidScheme(ok)) << ok;
  for (const char* bad : {"", "ht tp", "h_t", "é"}) EXPECT_FALSE(ValidScheme(bad)) << bad;
}

}  // namespace
}  // namespace orvctl::base
