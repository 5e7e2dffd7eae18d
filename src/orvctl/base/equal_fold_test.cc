#include "orvctl/base/equal_fold.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(EqualFold, SimpleUnicodeFolding) {
  EXPECT_TRUE(EqualFold("Acme/FW", "acme/fw"));
  EXPECT_TRUE(EqualFold("ÄÖÜ", "äöü"));
  EXPECT_TRUE(EqualFold("\u212A", "k"));  // Kelvin sign
  EXPECT_TRUE(EqualFold("ſ", "S"));       // long s
  EXPECT_TRUE(EqualFold("ς", "Σ"));
  EXPECT_FALSE(EqualFold("a", "ab"));
  EXPECT_FALSE(EqualFold("ß", "ss"));  // a full folding, not a simple one
  // Invalid bytes equal only themselves.
  EXPECT_TRUE(EqualFold("a\xff", "A\xff"));
  EXPECT_FALSE(EqualFold("\xc3", "\xe3"));
  EXPECT_FALSE(EqualFold("\xc3\xa4", "\xc3"));
}

}  // namespace
}  // namespace orvctl::base
