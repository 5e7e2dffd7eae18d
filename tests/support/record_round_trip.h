#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "orvctl/api/json.h"
#include "orvctl/base/error.h"

// Tables of records' JSON texts, for the records tests of every folder.
namespace orvctl::testing {

// Decodes `text` as a T and writes it again.
template <class T>
Result<std::string> RoundTrip(std::string_view text) {
  auto decoded = api::DecodeJson<T>(text);
  if (!decoded) return Fail(decoded.error());
  return api::EncodeJson(*decoded);
}

using RoundTripFunction = std::function<Result<std::string>(std::string_view)>;

// A text, and the round trip of the type it is read as.
struct RoundTripCase {
  const char* name;
  RoundTripFunction round_trip;
  std::string json;
};

// Each case's text, decoded and written again, comes back byte for byte.
inline void ExpectRoundTrips(std::initializer_list<RoundTripCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = c.round_trip(c.json);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, c.json);
  }
}

// A text that does not decode as its type, and the message it fails with.
struct DecodeFailureCase {
  const char* name;
  RoundTripFunction round_trip;
  std::string json;
  std::string message;
};

// Each case's text fails to decode, with its message.
inline void ExpectDecodeFailures(std::initializer_list<DecodeFailureCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.round_trip(c.json);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), c.message);
  }
}

}  // namespace orvctl::testing
