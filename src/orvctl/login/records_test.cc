#include "orvctl/login/records.h"

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "orvctl/api/json.h"

namespace orvctl::login {
namespace {

// Decodes `text` as a T and writes it again.
template <class T>
Result<std::string> roundTrip(std::string_view text) {
  auto decoded = api::DecodeJson<T>(text);
  if (!decoded) return Fail(decoded.error());
  return api::EncodeJson(*decoded);
}

using RoundTrip = std::function<Result<std::string>(std::string_view)>;

// The login exchanges' bodies and answer, written as they were read.
TEST(Records, RoundTripKeepsEveryEncoding) {
  struct Case {
    const char* name;
    RoundTrip round_trip;
    std::string json;
  } cases[] = {
      {"auth", roundTrip<Auth>,
       R"({"token":"t","user":{"id":"00000000000000000000000000","name":"","email":"","pending_email":"","organization":{"id":"00000000000000000000000000","name":"","is_public":false},"role":""}})"},
      {"login body", roundTrip<PostLoginRequest>, R"({"email":"a@b","password":"p w"})"},
      {"refresh body", roundTrip<PostRefreshRequest>, R"({"refresh_token":"r"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = c.round_trip(c.json);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, c.json);
  }
}

}  // namespace
}  // namespace orvctl::login
