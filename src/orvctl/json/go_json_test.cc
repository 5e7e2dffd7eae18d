#include "orvctl/json/go_json.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace orvctl::json {
namespace {

TEST(GoJsonQuote, EscapesAsGoEncodingJson) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  } cases[] = {
      {"", R"("")"},
      {"plain é 😀", R"("plain é 😀")"},
      {"\"\\", R"("\"\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string_view("\x00\x01\x08\x0c\x1f\x7f", 6),
       "\"\\u0000\\u0001\\u0008\\u000c\\u001f\x7f\""},
      {"<a & b>", R"("\u003ca \u0026 b\u003e")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      // Invalid UTF-8: each offending byte on its own, the bytes after it read afresh.
      {"a\xff", R"("a\ufffd")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},                      // overlong
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\xE2\x82x", R"("\ufffd\ufffdx")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(GoJsonQuote(c.text), c.quoted);
    std::string appended = "[";
    AppendGoJsonString(appended, c.text);
    EXPECT_EQ(appended, "[" + std::string(c.quoted));
  }
}

TEST(WriteGoJson, CompactAndIndented) {
  auto v =
      ParseJson(R"({"a": [1, 1.50, {}], "b": {"<": null}, "c": [], "d": true})", KeyOrder::kText);
  ASSERT_TRUE(v.has_value()) << v.error().message();
  EXPECT_EQ(WriteGoJson(*v), R"({"a":[1,1.50,{}],"b":{"\u003c":null},"c":[],"d":true})");
  EXPECT_EQ(
      WriteGoJson(*v, 2),
      "{\n  \"a\": [\n    1,\n    1.50,\n    {}\n  ],\n  \"b\": {\n    \"\\u003c\": null\n  },"
      "\n  \"c\": [],\n  \"d\": true\n}");
}

TEST(FormatGoFloat, WritesAsGoEncodingJson) {
  struct Case {
    double value;
    std::string_view text;
  } cases[] = {
      {1, "1"},
      {1.5, "1.5"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1e23, "1e+23"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1.5e300, "1.5e+300"},
      {-0.0, "-0"},
      {18446744073709551615.0, "18446744073709552000"},
      {123456.789, "123456.789"},
      {0.000123, "0.000123"},
      {0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatGoFloat(c.value), c.text);
  }
}

}  // namespace
}  // namespace orvctl::json
