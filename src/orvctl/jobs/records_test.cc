#include "orvctl/jobs/records.h"

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "orvctl/api/json.h"

namespace orvctl::jobs {
namespace {

// Decodes `text` as a T and writes it again.
template <class T>
Result<std::string> roundTrip(std::string_view text) {
  auto decoded = api::DecodeJson<T>(text);
  if (!decoded) return Fail(decoded.error());
  return api::EncodeJson(*decoded);
}

using RoundTrip = std::function<Result<std::string>(std::string_view)>;

// The body of a job request's post, written as it was read: `info` embedded as it is.
TEST(Records, RoundTripKeepsEveryEncoding) {
  struct Case {
    const char* name;
    RoundTrip round_trip;
    std::string json;
  } cases[] = {
      {"job request body", roundTrip<PostJobRequestRequest>,
       R"({"workflow_id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","binaries":{"Binary":"/x"},"info":{"k":[1,2.5,"s"]},"test_ids":"a,b","credentials":null})"},
      {"job request body without info", roundTrip<PostJobRequestRequest>,
       R"({"workflow_id":"","binaries":null,"info":null,"test_ids":"","credentials":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = c.round_trip(c.json);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, c.json);
  }
}

}  // namespace
}  // namespace orvctl::jobs
