/*
 * Runs the same YAML text through the direct decoder and through the node graph, and holds the two
 * to the same result. throughGraph folds the graph's value, error or lack of a document into one
 * string, which the tests compare with what decodeDirect gave. Between them they cover documents
 * decoded directly, documents handed over to the graph, and input that is malformed or empty.
 */
#include "orvctl/yaml/yaml_direct.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "orvctl/yaml/yaml_decoder.h"
#include "orvctl/yaml/yaml_graph.h"
#include "tests/support/json_literal_form.h"

namespace orvctl::yaml {
namespace {

using orvctl::testing::LiteralForm;

// The document through the node graph: its value, or its error.
std::string throughGraph(std::string_view yaml) {
  auto graph = readDocument(yaml);
  if (!graph) return "error: " + graph.error().message();
  if (!graph->has_value()) return "no document";
  auto decoded = decodeDocument(**graph, yaml.size());
  if (!decoded) return "error: " + decoded.error().message();
  // The suffix makes the flag part of the compared string, so equal values with a differing
  // may_hold_unencodable still fail.
  return LiteralForm(decoded->value) + (decoded->may_hold_unencodable ? " stand-in" : "");
}

// Two cases reach less usual branches. The text after "..." is malformed, but the explicit end
// keeps endDocument from reading on. The last case has 34 keys, above the 32 that orderKeys sorts
// by insertion, so it goes through std::sort.
TEST(DecodeDirect, GivesWhatTheGraphGives) {
  const std::string_view cases[] = {
      "a: 1\n",
      "name: x\nlist: [1, 2.50, -0x1F, .inf, .NaN, ~, true, False]\n",
      "b: {z: 1, a: {y: [], x: {}}}\na: 'quoted: 1'\n",
      "when: 2001-12-14t21:59:43.10-05:00\nday: 2002-12-14\n",
      "text: |\n  line\n  two\nfolded: >-\n  a\n  b\n",
      "'1': one\n\"true\": yes\n'<<': not a merge\n",
      "seq:\n- - - deep\n  - {k: v}\n- [a, [b, [c]]]\n",
      "{flow: root}\n",
      "a: 1\n...\nnot read: [\n",
      "zz: 1\nyy: 2\nxx: 3\nww: 4\nvv: 5\nuu: 6\ntt: 7\nss: 8\nrr: 9\nqq: 10\npp: 11\noo: 12\n"
      "nn: 13\nmm: 14\nll: 15\nkk: 16\njj: 17\nii: 18\nhh: 19\ngg: 20\nff: 21\nee: 22\ndd: 23\n"
      "cc: 24\nbb: 25\naa: 26\nab: 27\nac: 28\nad: 29\nae: 30\naf: 31\nag: 32\nah: 33\nai: 34\n",
  };
  for (std::string_view yaml : cases) {
    Decoded decoded;
    auto outcome = decodeDirect(yaml, decoded);
    ASSERT_TRUE(outcome) << yaml;
    ASSERT_EQ(*outcome, DirectOutcome::kDecoded) << yaml;
    EXPECT_EQ(LiteralForm(decoded.value) + (decoded.may_hold_unencodable ? " stand-in" : ""),
              throughGraph(yaml))
        << yaml;
  }
}

TEST(DecodeDirect, LeavesToTheGraphWhatNeedsIt) {
  const std::string_view cases[] = {
      "a: &x 1\nb: *x\n",                  // anchor and alias
      "a: !!str 1\n",                      // tag
      "base: {a: 1}\nb:\n  <<: {c: 2}\n",  // merge key
      "a: 1\nb: 2\na: 3\n",                // a key twice, reported with both lines
      "a: {1: x}\n",                       // a key that is not a string
      "~: x\n",                            // a null key
      "[a, b]\n",                          // not a mapping
      "just text\n",                       //
      "? [a]\n: b\n",                      // a collection as a key
      "a: 2001-12-14: x\n",                // a timestamp key, once nested
  };
  // A kNeedsGraph return can leave open frames and children on the thread's one decoder, so later
  // cases also rely on reset() clearing them.
  for (std::string_view yaml : cases) {
    Decoded decoded;
    auto outcome = decodeDirect(yaml, decoded);
    if (!outcome) {
      // A syntax error is the graph's too.
      EXPECT_EQ("error: " + outcome.error().message(), throughGraph(yaml)) << yaml;
      continue;
    }
    EXPECT_EQ(*outcome, DirectOutcome::kNeedsGraph) << yaml;
  }
  // The mapping takes one frame and each bracket another, so the direct decoder gives up at
  // bracket number kMaxDepth / 2, before the end of the input makes the unclosed brackets a syntax
  // error.
  std::string deep = "a: ";
  for (int i = 0; i < kMaxDepth; ++i) deep += "[";
  Decoded decoded;
  auto outcome = decodeDirect(deep, decoded);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, DirectOutcome::kNeedsGraph);
}

TEST(DecodeDirect, SyntaxErrorsAndEmptyInputAsTheGraphHasThem) {
  const std::string_view cases[] = {"a: [1, 2\n", "a: 1\nb\n", "a: b: c\n", "a: 1\n- b\n",
                                    "a:\n  b: 1\n c: 2\n"};
  for (std::string_view yaml : cases) {
    Decoded decoded;
    auto outcome = decodeDirect(yaml, decoded);
    ASSERT_FALSE(outcome) << yaml;
    EXPECT_EQ("error: " + outcome.error().message(), throughGraph(yaml)) << yaml;
  }
  // Both inputs go from stream start straight to stream end.
  for (std::string_view yaml : {"", "# only a comment\n"}) {
    Decoded decoded;
    auto outcome = decodeDirect(yaml, decoded);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, DirectOutcome::kNoDocument);
    EXPECT_EQ(throughGraph(yaml), "no document");
  }
}

}  // namespace
}  // namespace orvctl::yaml
