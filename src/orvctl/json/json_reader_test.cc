#include "orvctl/json/json_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvctl::json {
namespace {

const ReadOptions kStrict{};

// A decoder's walk: members taken by key, an unknown member skipped whole, strings with and
// without escapes, and the span of one value read back from the text.
TEST(PullReader, WalksAnObjectByKey) {
  const std::string text =
      R"( {"skip": {"a": [1, {"b": null}], "c": "\u00e9"}, "na\u006de": "x\ty",)"
      R"( "list": [true, false, -1.5e3], "raw": {"k": "v"} } )";
  PullReader r(text, kStrict);
  ASSERT_TRUE(r.BeginObject().has_value());
  std::string_view key;
  std::vector<std::string> seen;
  std::string raw;
  while (true) {
    auto more = r.NextMember(key);
    ASSERT_TRUE(more.has_value()) << more.error().message();
    if (!*more) break;
    seen.emplace_back(key);
    if (key == "skip") {
      ASSERT_TRUE(r.Skip().has_value());
    } else if (key == "name") {
      // The escaped key stays readable while the escaped value is read.
      auto value = r.ReadString();
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, "x\ty");
      EXPECT_EQ(key, "name");
    } else if (key == "list") {
      ASSERT_TRUE(r.BeginArray().has_value());
      std::vector<std::string> items;
      while (*r.NextElement()) {
        auto type = r.Peek();
        ASSERT_TRUE(type.has_value());
        if (*type == JsonType::kBoolean) {
          items.push_back(*r.ReadBoolean() ? "true" : "false");
        } else {
          items.emplace_back(*r.ReadNumber());
        }
      }
      EXPECT_EQ(items, (std::vector<std::string>{"true", "false", "-1.5e3"}));
    } else {
      ASSERT_TRUE(r.Peek().has_value());
      std::size_t start = r.offset();
      ASSERT_TRUE(r.Skip().has_value());
      raw = text.substr(start, r.offset() - start);
    }
  }
  EXPECT_TRUE(r.Finish().has_value());
  EXPECT_EQ(seen, (std::vector<std::string>{"skip", "name", "list", "raw"}));
  EXPECT_EQ(raw, R"({"k": "v"})");
}

// Skipping checks a value as closely as reading it as a tree does: the same message for every
// malformed text, and the first error sticks.
TEST(PullReader, SkipFailsAsParsingDoes) {
  const std::string cases[] = {
      "",
      "{\"a\": }",
      "[1] 2",
      "\"\xff\"",
      "1.",
      "tru",
      "\"a\tb\"",
      "\"\\x\"",
      "\"\\ud800\"",
      "{\"a\" 1}",
      "[1 2]",
      "{1: 2}",
      "{\"a\": 1,}",
      "[1,]",
      "\"abc",
      std::string(kMaxJsonDepth + 1, '['),
      std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth - 1, ']'),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    auto parsed = ParseJson(text, KeyOrder::kText);
    ASSERT_FALSE(parsed.has_value());
    PullReader r(text, kStrict);
    auto skipped = r.Skip();
    Status finished = skipped ? r.Finish() : Status(skipped);
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error().message(), parsed.error().message());
    EXPECT_TRUE(r.failed());
    auto again = r.Peek();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(), parsed.error().message());
  }
}

TEST(PullReader, StringsAreViewsUnlessDecoded) {
  const std::string text = R"(["plain é", "esc\"aped", "bad)"
                           "\xff"
                           R"("])";
  PullReader r(text, ReadOptions{.replace_bad_unicode = true});
  ASSERT_TRUE(r.BeginArray().has_value());
  std::vector<std::string> values;
  std::vector<bool> in_text;
  while (*r.NextElement()) {
    auto value = r.ReadString();
    ASSERT_TRUE(value.has_value());
    values.emplace_back(*value);
    in_text.push_back(value->data() >= text.data() && value->data() < text.data() + text.size());
  }
  EXPECT_EQ(values, (std::vector<std::string>{"plain é", "esc\"aped", "bad\xEF\xBF\xBD"}));
  EXPECT_EQ(in_text, (std::vector<bool>{true, false, false}));
}

// The look ahead only counts, for reserving room: strings with brackets and escaped quotes, and
// nesting, do not confuse it, and it reads nothing.
TEST(PullReader, LooksAheadAtAnArraysLength) {
  struct Case {
    std::string_view text;
    std::size_t elements, bytes;
  } cases[] = {
      {R"( [1, "a,]\"[", {"b": [2, 3]}, [[]]] , 9)", 4, 34},
      {"[]", 0, 2},
      {"[ ]", 0, 3},
      {"[{}]", 1, 4},
      {R"({"a": 1})", 0, 0},
      {"[1, 2", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PullReader r(c.text, ReadOptions{.first_value_only = true});
    auto extent = r.LookAheadArray();
    EXPECT_EQ(extent.elements, c.elements);
    EXPECT_EQ(extent.bytes, c.bytes);
    EXPECT_TRUE(r.Skip().has_value() || c.bytes == 0);
  }
}

}  // namespace
}  // namespace orvctl::json
