#include "orvctl/source/records.h"

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "orvctl/api/json.h"

namespace orvctl::source {
namespace {

// Decodes `text` as a T and writes it again.
template <class T>
Result<std::string> roundTrip(std::string_view text) {
  auto decoded = api::DecodeJson<T>(text);
  if (!decoded) return Fail(decoded.error());
  return api::EncodeJson(*decoded);
}

using RoundTrip = std::function<Result<std::string>(std::string_view)>;

// The bodies of a project's registration and change, written as they were read.
TEST(Records, RoundTripKeepsEveryEncoding) {
  struct Case {
    const char* name;
    RoundTrip round_trip;
    std::string json;
  } cases[] = {
      {"project body", roundTrip<PostProjectRequest>,
       R"({"vcs_references":{"github":{"installation":0,"owner":"o"},"gitlab":{"token":"t"}},"is_public":true})"},
      {"project update body", roundTrip<UpdateProjectRequest>,
       R"({"vcs_references":null,"is_public":false})"},
      {"project update body without is_public", roundTrip<UpdateProjectRequest>,
       R"({"vcs_references":{},"is_public":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = c.round_trip(c.json);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, c.json);
  }
}

}  // namespace
}  // namespace orvctl::source
