/*
 * Exercises the UTF-8 helpers on short literal byte strings. Two tables pair inputs with the
 * expected decode result or fault offset, and one test encodes boundary code points and decodes
 * them again, so encoder and decoder check each other. The remaining tests cover whole-text
 * validity and counting by lead bytes.
 */
#include "orvctl/base/utf8.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(Utf8, DecodesAndNamesTheFault) {
  struct Case {
    std::string name;
    std::string text;
    char32_t code_point;
    // For a fault after the lead byte this is the width the lead announces, which can exceed the
    // text: E2 82 holds two bytes but reports 3. A bad lead reports 1.
    std::size_t length;
    Utf8Fault fault;
  } cases[] = {
      {"ascii", "a", U'a', 1, Utf8Fault::kNone},
      {"two bytes", "\xC3\xA9x", U'\u00E9', 2, Utf8Fault::kNone},
      {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3, Utf8Fault::kNone},
      {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4, Utf8Fault::kNone},
      {"stray continuation", "\x80", 0, 1, Utf8Fault::kBadLead},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", 0, 1, Utf8Fault::kBadLead},
      {"cut short", "\xE2\x82", 0, 3, Utf8Fault::kTruncated},
      {"bad continuation", "\xE2\x28\xA1", 0, 3, Utf8Fault::kBadContinuation},
      {"overlong slash", "\xC0\xAF", U'/', 2, Utf8Fault::kOverlong},
      {"overlong three bytes", "\xE0\x80\xAF", U'/', 3, Utf8Fault::kOverlong},
      {"surrogate", "\xED\xA0\x80", 0xD800, 3, Utf8Fault::kOutOfRange},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0x110000, 4, Utf8Fault::kOutOfRange},
  };
  // SCOPED_TRACE adds the row's name to a failure, since the rows share the same assertion lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Char got = DecodeUtf8(c.text);
    EXPECT_EQ(got.fault, c.fault);
    EXPECT_EQ(got.length, c.length);
    // The code point is compared where the sequence could be decoded to the end. In the rows with
    // a bad lead, a cut or a bad continuation, the 0 is a filler and is not checked.
    if (c.fault == Utf8Fault::kNone || c.fault == Utf8Fault::kOverlong ||
        c.fault == Utf8Fault::kOutOfRange) {
      EXPECT_EQ(got.code_point, c.code_point);
    }
    // Whatever the fault, the length helper answers 0, even where DecodeUtf8 reports a width of 3.
    EXPECT_EQ(ValidUtf8Length(c.text), c.fault == Utf8Fault::kNone ? c.length : 0);
  }
}

TEST(Utf8, TellsWholeTextsValid) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("plain caf\xC3\xA9 \xF0\x9F\x98\x80 end"));
  EXPECT_FALSE(IsValidUtf8("a fault only at the end \xC3"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80 surrogate first"));
}

TEST(Utf8, NamesTheOffsetOfTheFirstBadByte) {
  struct Case {
    std::string text;
    std::optional<std::size_t> offset;
  } cases[] = {
      {"", std::nullopt},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", std::nullopt},
      {"\xFF", 0},
      {"caf\xE9", 3},                       // Latin-1, not UTF-8
      {"\xC3\xA9\xC3", 2},                  // cut short at the end
      {"ab\xE2\x28\xA1 \xFF", 2},           // the first fault counts, not a later one
      {"x\xC0\xAF", 1},                     // overlong
      {"\xF0\x9F\x98\x80\xED\xA0\x80", 4},  // a surrogate after a valid character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(InvalidUtf8Offset(c.text), c.offset);
  }
}

TEST(Utf8, EncodesEveryWidthAndDecodesBack) {
  // These are the edges of each encoded width: 7F is the last one-byte value and 80 the first of
  // two bytes, 7FF and 800 part two from three, and 10000 starts four.
  for (char32_t cp :
       {U'\x00', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    std::string text;
    AppendUtf8(text, cp);
    Utf8Char back = DecodeUtf8(text);
    EXPECT_EQ(back.fault, Utf8Fault::kNone);
    EXPECT_EQ(back.code_point, cp);
    // The string began empty, so its size is exactly the width the encoder chose.
    EXPECT_EQ(back.length, text.size());
  }
}

TEST(Utf8, CountsCodePointsByTheirLeadBytes) {
  EXPECT_EQ(Utf8CodePoints(""), 0u);
  EXPECT_EQ(Utf8CodePoints("abc"), 3u);
  // Thirteen bytes make seven code points: c, a, f, the two-byte letter, the blank, the three-byte
  // sign and the four-byte emoji.
  EXPECT_EQ(Utf8CodePoints("caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80"), 7u);
  EXPECT_TRUE(IsUtf8Continuation('\xA9'));
  EXPECT_FALSE(IsUtf8Continuation('\xC3'));
  EXPECT_FALSE(IsUtf8Continuation('a'));
}

}  // namespace
}  // namespace orvctl::base
