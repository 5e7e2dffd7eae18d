#include "orvctl/base/strings.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(Strings, Quote) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {"\x01", "\"\\x01\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xff", "\"bad\\xff\""},
      {"\x1b]0;title\x07", "\"\\x1b]0;title\\a\""},
      {"del\x7f", "\"del\\x7f\""},
      // Format characters, spaces other than U+0020, C1 controls, private use and unassigned
      // code points are escaped; letters and symbols outside ASCII are not.
      {"zero\u200bwidth", "\"zero\\u200bwidth\""},
      {"bom\ufeff", "\"bom\\ufeff\""},
      {"nb\u00a0sp", "\"nb\\u00a0sp\""},
      {"next\u0085line", "\"next\\u0085line\""},
      {"\ue000", "\"\\ue000\""},
      {"\U0010ffff", "\"\\U0010ffff\""},
      {"\U0001f600 \u00e4\u0301", "\"\U0001f600 \u00e4\u0301\""},
      // A surrogate encoded in UTF-8 is three stray bytes.
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

TEST(Strings, ShowControls) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain text, caf\u00e9 \\ \"q\"", "plain text, caf\u00e9 \\ \"q\""},
      {"lines\nand\ttabs\r\n", "lines\nand\ttabs\r\n"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
      {"\x1b[2J", "\\x1b[2J"},
      {"over\rwrite", "over\\x0dwrite"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7f", "del\\x7f"},
      {"csi\u009b2J", "csi\\u009b2J"},
      {"raw\x9b"
       "2J",
       "raw\\x9b2J"},
      {"\u00a0\u200b", "\u00a0\u200b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ShowControls(c.in), c.want);
  }
  // Inside a line, line ends and tabs are shown as well; the rest alike.
  EXPECT_EQ(ShowControlsInLine("a\nb\r\n::warning::x\tc\x1b"),
            "a\\x0ab\\x0d\\x0a::warning::x\\x09c\\x1b");
  EXPECT_EQ(ShowControlsInLine("caf\u00e9\u009b"), "caf\u00e9\\u009b");
}

TEST(Strings, HasControlCharacter) {
  EXPECT_FALSE(HasControlCharacter("tok-EN_1.x caf\xC3\xA9 \xC2\x85"));
  for (const char* text : {"a\nb", "a\rb", "a\tb", "\x01", "a\x1b[2J", "a\x7f"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_TRUE(HasControlCharacter(text));
  }
  EXPECT_TRUE(HasControlCharacter(std::string_view("a\0b", 3)));
}

TEST(Strings, TrimAndSplit) {
  EXPECT_EQ(TrimSpace("  a b \t\n"), "a b");
  EXPECT_EQ(Split("a,b,,c", ','), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(ReplaceAll("- a - b", "- ", "    - "), "    - a     - b");
}

}  // namespace
}  // namespace orvctl::base
