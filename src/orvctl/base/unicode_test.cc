#include "orvctl/base/unicode.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(Unicode, ToLowerUnicode) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"ACME", "acme"}, {"\u00c4CME", "\u00e4cme"}, {"\u0391\u03a3\u03a3", "\u03b1\u03c3\u03c3"},
      {"\u0130", "i"},  {"a/B?C#D e", "a/b?c#d e"}, {"bad\xff\xc3", "bad\xff\xc3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ToLowerUnicode(c.in), c.want);
  }
}

}  // namespace
}  // namespace orvctl::base
