#include "orvctl/source/records.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/record_round_trip.h"

namespace orvctl::source {
namespace {

using orvctl::testing::RoundTrip;

// The bodies of a project's registration and change, written as they were read.
TEST(Records, RoundTripKeepsEveryEncoding) {
  orvctl::testing::ExpectRoundTrips({
      {"project body", RoundTrip<PostProjectRequest>,
       R"({"vcs_references":{"github":{"installation":0,"owner":"o"},"gitlab":{"token":"t"}},"is_public":true})"},
      {"project update body", RoundTrip<UpdateProjectRequest>,
       R"({"vcs_references":null,"is_public":false})"},
      {"project update body without is_public", RoundTrip<UpdateProjectRequest>,
       R"({"vcs_references":{},"is_public":null})"},
  });
}

}  // namespace
}  // namespace orvctl::source
