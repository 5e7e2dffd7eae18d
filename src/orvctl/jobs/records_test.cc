#include "orvctl/jobs/records.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/record_round_trip.h"

namespace orvctl::jobs {
namespace {

using orvctl::testing::RoundTrip;

// The body of a job request's post, written as it was read: `info` embedded as it is.
TEST(Records, RoundTripKeepsEveryEncoding) {
  orvctl::testing::ExpectRoundTrips({
      {"job request body", RoundTrip<PostJobRequestRequest>,
       R"({"workflow_id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","binaries":{"Binary":"/x"},"info":{"k":[1,2.5,"s"]},"test_ids":"a,b","credentials":null})"},
      {"job request body without info", RoundTrip<PostJobRequestRequest>,
       R"({"workflow_id":"","binaries":null,"info":null,"test_ids":"","credentials":null})"},
  });
}

}  // namespace
}  // namespace orvctl::jobs
