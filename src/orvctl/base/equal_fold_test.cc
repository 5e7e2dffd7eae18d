#include "orvctl/base/equal_fold.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(EqualFold, SimpleUnicodeFolding) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Acme/FW", "acme/fw", true},
      {"ÄÖÜ", "äöü", true},
      {"\u212A", "k", true},  // Kelvin sign
      {"ſ", "S", true},       // long s
      {"ς", "Σ", true},
      {"ẞ", "ß", true},
      {"a", "ab", false},
      {"ß", "ss", false},  // a full folding, not a simple one
      // The Turkic dotted and dotless i fold to no other letter.
      {"İ", "i", false},
      {"ı", "I", false},
      {"İ", "ı", false},
      // Invalid bytes equal only themselves.
      {"a\xff", "A\xff", true},
      {"\xc3", "\xe3", false},
      {"\xc3\xa4", "\xc3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal);
    EXPECT_EQ(EqualFold(c.b, c.a), c.equal);
  }
}

}  // namespace
}  // namespace orvctl::base
