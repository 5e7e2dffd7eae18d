#include "orvctl/secrets/records.h"

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "orvctl/api/json.h"

namespace orvctl::secrets {
namespace {

// Decodes `text` as a T and writes it again.
template <class T>
Result<std::string> roundTrip(std::string_view text) {
  auto decoded = api::DecodeJson<T>(text);
  if (!decoded) return Fail(decoded.error());
  return api::EncodeJson(*decoded);
}

using RoundTrip = std::function<Result<std::string>(std::string_view)>;

// The body of a secret's update, written as it was read.
TEST(Records, RoundTripKeepsEveryEncoding) {
  struct Case {
    const char* name;
    RoundTrip round_trip;
    std::string json;
  } cases[] = {
      {"secret body", roundTrip<UpdateWorkflowSecretRequest>, R"({"key":"K","value":"V"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = c.round_trip(c.json);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, c.json);
  }
}

}  // namespace
}  // namespace orvctl::secrets
