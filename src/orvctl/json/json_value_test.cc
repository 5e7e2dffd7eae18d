/*
 * Checks the parser and the canonical writer by tables of texts with the result each must give.
 * The parser is run in both key orders and in its strict and lenient readings, and its failures
 * are compared by message, since the byte position is part of what callers see. The last test
 * feeds parsed values to CanonicalJson and so covers the two together.
 */
#include "orvctl/json/json_value.h"

#include <string>

#include <gtest/gtest.h>

#include "orvctl/json/canonical_json.h"
#include "orvctl/json/go_json.h"

namespace orvctl::json {
namespace {

// Literals that a double would change or lose: the sign of -0, the final zero of 1.50, a magnitude
// beyond the range and more digits than fit.
TEST(ParseJson, KeepsNumberLiterals) {
  auto v =
      ParseJson(R"([1, -0, 1.50, 1e400, 123456789012345678901234567890, -9223372036854775808])",
                KeyOrder::kText);
  ASSERT_TRUE(v.has_value()) << v.error().message();
  std::vector<std::string> literals;
  for (const auto& item : v->array()) literals.emplace_back(item.number());
  EXPECT_EQ(literals,
            (std::vector<std::string>{"1", "-0", "1.50", "1e400", "123456789012345678901234567890",
                                      "-9223372036854775808"}));
}

// Text order keeps both members named b, and Find answers with the later one; sorted order has
// already dropped the earlier one, leaving two.
TEST(ParseJson, KeyOrders) {
  constexpr std::string_view kText = R"({"b": 1, "a": 2, "b": 3})";
  auto text = ParseJson(kText, KeyOrder::kText);
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(text->members().size(), 3u);
  EXPECT_EQ(text->members()[0].first, "b");
  EXPECT_EQ(text->Find("b")->number(), "3");

  auto sorted = ParseJson(kText, KeyOrder::kSorted);
  ASSERT_TRUE(sorted.has_value());
  ASSERT_EQ(sorted->members().size(), 2u);
  EXPECT_EQ(sorted->members()[0].first, "a");
  EXPECT_EQ(sorted->members()[1].first, "b");
  EXPECT_EQ(sorted->Find("b")->number(), "3");
  EXPECT_EQ(sorted->Find("c"), nullptr);
}

TEST(ParseJson, BadInput) {
  // The error is a part of the message, not the whole of it. Positions count from 1 and may lie
  // one past the end: "1." has two bytes and fails at byte 3, where a digit was due. "01" fails at
  // byte 2 because 0 is a complete number and the 1 is then trailing text.
  struct Case {
    std::string text;
    std::string_view error;
  } cases[] = {
      {"", "invalid JSON at byte 1"},
      {"{\"a\": }", "invalid JSON at byte 7"},
      {"[1] 2", "invalid JSON at byte 5"},
      {"\"\xff\"", "invalid JSON at byte 2"},
      {"01", "invalid JSON at byte 2: expected the end of the input after the value"},
      {"1.", "invalid JSON at byte 3: expected a digit"},
      {"tru", "invalid JSON at byte 1: expected true, false or null"},
      {"\"a\tb\"", "invalid JSON at byte 3: control character in string"},
      {"\"\\x\"", "invalid JSON at byte 3: invalid escape"},
      {"\"\\ud800\"", "invalid surrogate pair"},
      {"\"\xed\xa0\x80\"", "invalid UTF-8 in string"},
      {"{\"a\" 1}", "expected ':'"},
      {"[1 2]", "expected ',' or ']'"},
      {"{1: 2}", "expected a key"},
      {"\"abc", "expected '\"', found the end of the input"},
      {std::string(kMaxJsonDepth + 1, '['), "nesting deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    // Cut short because the nesting case is 513 brackets long.
    SCOPED_TRACE(c.text.substr(0, 20));
    auto v = ParseJson(c.text, KeyOrder::kSorted);
    ASSERT_FALSE(v.has_value());
    EXPECT_NE(v.error().message().find(c.error), std::string::npos) << v.error().message();
  }
}

TEST(ParseJson, DecodesStrings) {
  // The escapes d83d and de00 are one surrogate pair: 0x10000 + 0x3d * 0x400 + 0x200 = 0x1F600,
  // the same character as the unescaped one in the third string.
  auto v = ParseJson(R"(["\u00e9\ud83d\ude00", "a\"\\\/\b\f\n\r\t", "é😀"])", KeyOrder::kText);
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(v->array()[0].string(), "é😀");
  EXPECT_EQ(v->array()[1].string(), "a\"\\/\b\f\n\r\t");
  EXPECT_EQ(v->array()[2].string(), "é😀");
}

// The reading of answers: bad UTF-8 bytes and lone surrogate escapes become U+FFFD (a high
// surrogate without its low half alone, what follows it read on its own), and the first value
// ends the text.
TEST(ParseJson, ReplacingBadUnicodeAndStoppingAfterTheFirstValue) {
  const ReadOptions lenient{.first_value_only = true, .replace_bad_unicode = true};
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string text, value;
  } cases[] = {
      {R"("\ud800")", r},
      {R"("a\udc00b")", "a" + r + "b"},
      {R"("\ud800\u0041")", r + "A"},
      {R"("\ud800\ud83d\ude00")", r + "\xF0\x9F\x98\x80"},
      {R"("\ud800\u12")", ""},  // the next escape is still read, and it is malformed
      {"\"\xff\xfe\"", r + r},
      {"\"\xed\xa0\x80\"", r + r + r},
      {"\"\xe2\x82\"", r + r},
      {R"("x" trailing {)", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = ParseJson(c.text, lenient);
    // An empty value marks a text that even the lenient reading must refuse.
    if (c.value.empty()) {
      EXPECT_FALSE(v.has_value());
      continue;
    }
    ASSERT_TRUE(v.has_value()) << v.error().message();
    EXPECT_EQ(v->string(), c.value);
    // The strict reading refuses each of them.
    EXPECT_FALSE(ParseJson(c.text, KeyOrder::kText).has_value());
  }
}

TEST(ParseJson, DeepButAllowedNesting) {
  // Exactly the limit of 512 levels, one fewer than the refused case in BadInput. Dropping the
  // result also goes past the 64 levels that the destructor handles by recursion, so its loop runs
  // too.
  std::string text = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(ParseJson(text, KeyOrder::kSorted).has_value());
}

TEST(CanonicalJson, RoundsThroughFloat64AndEscapesAsGo) {
  // 9007199254740993 is 2^53 + 1, which no double holds, so it rounds to the even neighbour 2^53.
  // 1e400 is out of range and keeps its literal.
  struct Case {
    std::string_view json, canonical;
  } cases[] = {
      {R"({"b": 1.50, "a": [1e2, "<x>"]})", R"({"a":[100,"\u003cx\u003e"],"b":1.5})"},
      {"12345678901234567890", "12345678901234567000"},
      {"1e21", "1e+21"},
      {"0.0000001", "1e-7"},
      {"-0.0", "-0"},
      {"1e400", "1e400"},
      {"9007199254740993", "9007199254740992"},
      {"100000000000000000000000", "1e+23"},
      {R"("a&b\t\u0001\u2028é")", R"("a\u0026b\t\u0001\u2028é")"},
      {R"({"a": 1, "a": 2})", R"({"a":2})"},
      {"[true,null,{}]", "[true,null,{}]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Read in text order, so the sorted keys and the dropped repeat in the expected texts are the
    // work of CanonicalJson.
    auto v = ParseJson(c.json, KeyOrder::kText);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(CanonicalJson(*v), c.canonical);
  }
  EXPECT_EQ(GoJsonQuote("a\xff"), R"("a\ufffd")");
}

}  // namespace
}  // namespace orvctl::json
