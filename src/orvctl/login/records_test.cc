/*
 * Decodes the JSON of the login records and encodes it again, expecting the same text, so a
 * changed key or field order fails here.
 */
#include "orvctl/login/records.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/record_round_trip.h"

namespace orvctl::login {
namespace {

using orvctl::testing::RoundTrip;

// The login exchanges' bodies and answer, written as they were read.
TEST(Records, RoundTripKeepsEveryEncoding) {
  // The first text spells out empty strings and a false flag, so omitting empty fields would
  // change it.
  orvctl::testing::ExpectRoundTrips({
      {"auth", RoundTrip<Auth>,
       R"({"token":"t","user":{"id":"00000000000000000000000000","name":"","email":"","pending_email":"","organization":{"id":"00000000000000000000000000","name":"","is_public":false},"role":""}})"},
      {"login body", RoundTrip<PostLoginRequest>, R"({"email":"a@b","password":"p w"})"},
      {"refresh body", RoundTrip<PostRefreshRequest>, R"({"refresh_token":"r"})"},
  });
}

}  // namespace
}  // namespace orvctl::login
