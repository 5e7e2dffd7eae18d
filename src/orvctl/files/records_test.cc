/*
 * Checks the JSON form of the file-set records and the text shown for them. The round trips cover
 * decoding and encoding together, while the text cases decode a tree first and then print it.
 */
#include "orvctl/files/records.h"

#include <string>

#include <gtest/gtest.h>

#include "orvctl/api/json.h"
#include "tests/support/record_round_trip.h"

namespace orvctl::files {
namespace {

using orvctl::testing::RoundTrip;

// File sets and the bodies of their uploads, written as they were read.
TEST(Records, RoundTripKeepsEveryEncoding) {
  // The first tree has its keys in the order b, a, c and must keep it: sorting belongs to String,
  // not to the stored entries.
  orvctl::testing::ExpectRoundTrips({
      {"files", RoundTrip<Files>,
       R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","name":"fw","file_tree":{"b":12,"a":{"x":"y"},"c":null}})"},
      {"files without tree", RoundTrip<Files>,
       R"({"id":"00000000000000000000000000","name":"","file_tree":null})"},
      {"files body", RoundTrip<PostFilesRequest>, R"({"name":"n"})"},
      {"files update body", RoundTrip<UpdateFilesRequest>, R"({"name":"","commands":null})"},
  });
}

TEST(Records, WrongValuesFailTheWholeDecode) {
  orvctl::testing::ExpectDecodeFailures({
      {"list for file tree", RoundTrip<Files>, R"({"file_tree":[]})",
       "type must be object, but is array"},
  });
}

// 12.0 contains a point, so it passes through GoFloatText and becomes "12", while a plain 12 is
// copied as written. A null tree leaves `entries` without an object, which prints as "".
TEST(Records, FileTreeText) {
  struct Case {
    const char* tree;
    std::string text;
  } cases[] = {
      {R"({"a":12,"lib":{"x":1}})", "├── a: 12\n└── lib: ...\n"},
      {R"({"only":"text value"})", "└── only: text value\n"},
      // Name order, whatever order the service sent.
      {R"({"lib":{},"a":12})", "├── a: 12\n└── lib: ...\n"},
      {R"({"t":true,"n":null,"l":[1,"x"],"f":1.5,"g":12.0,"h":-0.25})",
       "├── f: 1.5\n├── g: 12\n├── h: -0.25\n├── l: [1,\"x\"]\n├── n: null\n└── t: true\n"},
      {R"({})", ""},
      {R"(null)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree);
    auto node = api::DecodeJson<FileNode>(c.tree);
    ASSERT_TRUE(node.has_value()) << node.error().message();
    EXPECT_EQ(node->String(), c.text);
  }

  // The single tab stands before the tree text as a whole, so only its first line is indented.
  auto files = api::DecodeJson<Files>(
      R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","name":"fw","file_tree":{"a":1}})");
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->String(), "\tName: fw\n\tFile-Tree:\n\t└── a: 1\n");
}

}  // namespace
}  // namespace orvctl::files
