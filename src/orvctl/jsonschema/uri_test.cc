/*
 * Checks ResolveReference, SplitJsonPointer and PercentDecode against literal results. The
 * resolution cases form a table run by one loop, which goes on after a mismatch and names the base
 * and reference concerned.
 */
#include "orvctl/jsonschema/uri.h"

#include <gtest/gtest.h>

namespace orvctl::jsonschema {
namespace {

TEST(ResolveReference, AsGoNetUrl) {
  struct Case {
    std::string_view base, ref, want;
  } cases[] = {
      {"", "transport.json", "/transport.json"},
      {"schema.json", "transport.json", "/transport.json"},
      {"/schema.json", "./transport.json", "/transport.json"},
      {"/schema.json", "sub/../transport.json", "/transport.json"},
      {"/schema.json", "#/definitions/a", "/schema.json#/definitions/a"},
      {"/schema.json", "", "/schema.json"},
      {"http://localhost:1234/", "folder/", "http://localhost:1234/folder/"},
      {"http://localhost:1234/folder/", "folderInteger.json",
       "http://localhost:1234/folder/folderInteger.json"},
      {"http://localhost:1234/tree", "node", "http://localhost:1234/node"},
      {"http://localhost:1234/a/b", "/c", "http://localhost:1234/c"},
      {"/x.json", "http://example.com/y.json#foo", "http://example.com/y.json#foo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.ref));
    EXPECT_EQ(ResolveReference(c.base, c.ref), c.want);
  }
}

TEST(JsonPointer, DecodesEscapes) {
  EXPECT_EQ(SplitJsonPointer(""), std::vector<std::string>{});
  // The slash at the end yields a last, empty token.
  EXPECT_EQ(SplitJsonPointer("/a~1b/~0c/0/"), (std::vector<std::string>{"a/b", "~c", "0", ""}));
  EXPECT_EQ(SplitJsonPointer("a"), std::nullopt);
  EXPECT_EQ(PercentDecode("percent%25field%22"), "percent%field\"");
  // Too few digits after "%", and below characters that are not hex digits: both refuse the whole
  // text instead of keeping the escape as written.
  EXPECT_EQ(PercentDecode("bad%2"), std::nullopt);
  EXPECT_EQ(PercentDecode("bad%zz"), std::nullopt);
}

}  // namespace
}  // namespace orvctl::jsonschema
