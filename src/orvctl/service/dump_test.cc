/*
 * Checks that response dumps mask secrets even when the body is not well-formed JSON, and that
 * very deep nesting can be shown although the parser refuses it. Both tests use renderBody, which
 * returns the dump's text after the blank line that ends the headers.
 */
#include "orvctl/service/dump.h"

#include <string>

#include <gtest/gtest.h>

#include "orvctl/service/records.h"
#include "orvctl/service/request.h"

namespace orvctl::service {
namespace {

std::string renderBody(std::string body) {
  base::HttpResponse response{.status = 200, .reason = "OK", .body = std::move(body)};
  std::string text = RenderResponse(response, true);
  return text.substr(text.find("\r\n\r\n") + 4);
}

TEST(Dump, BodiesThatAreNotJsonStillHideTheirSecrets) {
  struct Case {
    const char* name;
    std::string body;
    std::string shown;
  } cases[] = {
      {"extra bytes after the value", R"({"code":200,"data":{"token":"s1","user":{}}}garbage)",
       R"({"code":200,"data":{"token":"****","user":{}}}garbage)"},
      {"invalid UTF-8", "{\"data\":{\"token\":\"s1\xff\",\"name\":\"\xfe\"}}",
       "{\"data\":{\"token\":\"****\",\"name\":\"\xfe\"}}"},
      {"escaped key, spaced colon", R"({"\u0074oken" :  "s1", "password":{"a":["s1"]}, "k":1)",
       R"({"\u0074oken" :  "****", "password":****, "k":1)"},
      {"unclosed secret", R"({"refresh_token": "s1)", R"({"refresh_token": "****")"},
      {"bare values", R"({"access_token": s1, "n": 2} x)", R"({"access_token": ****, "n": 2} x)"},
      {"a token as a value only", R"(["token", "token": ] x)", R"(["token", "token": ] x)"},
      {"not JSON at all", "<html>Bad gateway</html>", "<html>Bad gateway</html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderBody(c.body), c.shown);
  }
}

TEST(Dump, DeeplyNestedBodiesAreShownWithoutRecursing) {
  // Deep enough to exhaust the stack of any recursive walk.
  const size_t depth = 200000;
  std::string deep =
      "{\"token\":\"s1\",\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  std::string shown = renderBody(deep);
  EXPECT_EQ(shown.find("s1"), std::string::npos);
  // Four stars replace the two bytes of s1, so the text grows by exactly two and no bracket is
  // lost.
  EXPECT_EQ(shown.size(), deep.size() + 2);

  Response<User> envelope;
  auto decoded = DecodeEnvelope(deep, envelope);
  ASSERT_FALSE(decoded.has_value());
  // The text before the first bracket is 18 bytes long and its object is level 1. The 512th
  // bracket, at byte 18 + 512 = 530, is therefore the first to reach level 513.
  EXPECT_EQ(decoded.error().message(), "invalid JSON at byte 530: nesting deeper than 512 levels");
  // The deepest accepted nesting still reads.
  std::string limit = std::string(json::kMaxJsonDepth, '[') + std::string(json::kMaxJsonDepth, ']');
  EXPECT_TRUE(ParseJson(limit).has_value());
  EXPECT_FALSE(ParseJson("[" + limit + "]").has_value());
  // The first value still stops the reader; what follows is not judged.
  EXPECT_TRUE(ParseJson("{} " + std::string(depth, '[')).has_value());
}

}  // namespace
}  // namespace orvctl::service
