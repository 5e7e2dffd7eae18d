#include "orvctl/secrets/records.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/record_round_trip.h"

namespace orvctl::secrets {
namespace {

using orvctl::testing::RoundTrip;

// The body of a secret's update, written as it was read.
TEST(Records, RoundTripKeepsEveryEncoding) {
  orvctl::testing::ExpectRoundTrips({
      {"secret body", RoundTrip<UpdateWorkflowSecretRequest>, R"({"key":"K","value":"V"})"},
  });
}

}  // namespace
}  // namespace orvctl::secrets
