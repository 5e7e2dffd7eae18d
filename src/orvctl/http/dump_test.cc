/*
 * Checks that rendered HTTP messages hide credentials and leave the rest of the text as it was.
 * The tests build plain request or response values, render them to text and compare that text, so
 * no network is involved. Body tests go through a small helper that cuts off the head, while the
 * header test compares whole messages. Besides broken JSON, the cases cover a header name in lower
 * case and a body nested very deeply.
 */
#include "orvctl/http/dump.h"

#include <string>

#include <gtest/gtest.h>

namespace orvctl::http {
namespace {

// Wraps the body in a 200 response and returns what follows the first empty line, which ends the
// head; later empty lines stay part of the result.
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

TEST(Dump, CredentialHeadersAreMaskedInRequestsAndAnswers) {
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Authorization", "secret-a"},
      {"proxy-authorization", "Basic secret-b"},
      {"Cookie", "access_token=secret-c; session=secret-d"},
      {"Set-Cookie", "session=secret-e; Path=/; HttpOnly"},
      {"Set-Cookie", "refresh_token=secret-f"},
      {"X-Request-Id", "kept"},
  };
  // Cookie names and attributes such as Path stay readable, and the two Set-Cookie headers remain
  // separate lines in their order.
  const std::string shown =
      "Authorization: ****\r\nproxy-authorization: ****\r\n"
      "Cookie: access_token=****; session=****\r\nSet-Cookie: session=****; Path=/; HttpOnly\r\n"
      "Set-Cookie: refresh_token=****\r\nX-Request-Id: kept\r\n\r\n";
  base::HttpResponse response{.status = 200, .reason = "OK", .headers = headers};
  EXPECT_EQ(RenderResponse(response, false), "HTTP/1.1 200 OK\r\n" + shown);
  base::HttpRequest request{.method = "GET", .url = "http://h/v0/x", .headers = headers};
  EXPECT_EQ(RenderRequest(request, false), "GET /v0/x HTTP/1.1\r\nHost: h\r\n" + shown);
}

TEST(Dump, DeeplyNestedBodiesAreShownWithoutRecursing) {
  // Deep enough to exhaust the stack of any recursive walk.
  const size_t depth = 200000;
  std::string deep =
      "{\"token\":\"s1\",\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  std::string shown = renderBody(deep);
  EXPECT_EQ(shown.find("s1"), std::string::npos);
  // The mask has four characters and the hidden value two, so the text grows by 2; another
  // difference would mean lost or added brackets.
  EXPECT_EQ(shown.size(), deep.size() + 2);
}

}  // namespace
}  // namespace orvctl::http
