/*
 * Checks the parts of test selection that need neither a session nor a terminal: reading a typed
 * answer, looking up given names and joining identifiers. The error messages are compared word for
 * word, so a change of wording in the parsers shows up here.
 */
#include "orvctl/jobs/test_selection.h"

#include <gtest/gtest.h>

namespace orvctl::jobs {
namespace {

std::vector<api::Test> sixTests() {
  std::vector<api::Test> tests;
  for (const char* name : {"t1", "t2", "t3", "t4", "t5", "t6"}) {
    tests.push_back(api::Test{.name = name});
  }
  return tests;
}

// Each name is followed by a blank, the last one too, which is why the expected texts end in one.
std::string names(const TestSelection& selection) {
  std::string text;
  for (const auto& test : selection) text += test.name + " ";
  return text;
}

// The failing cases pin down the order of the checks. A dash is looked for before commas, so
// "1,3-4" complains about "1,3", and "-1" about the empty text before its dash. "4-2" succeeds
// with nothing selected.
TEST(ParseTestInput, RangesAndLists) {
  struct Case {
    std::string input;
    std::string selected;  // names, or the error message
    bool ok;
  } cases[] = {
      {"2,2,5", "t2 t2 t5 ", true},
      {"6,1", "t6 t1 ", true},
      {"1-3", "t1 t2 t3 ", true},
      {"6-6", "t6 ", true},
      {"4-2", "", true},
      {"0-3", "invalid range: out of bounds", false},
      {"2-7", "invalid range: out of bounds", false},
      {"1-2-3", "invalid range: expected a range, e.g. 1-3", false},
      {"7", "invalid index 7: out of bounds", false},
      {"0", "invalid index 0: out of bounds", false},
      {"1,", "failed to parse input  as number", false},
      {"-1", "failed to parse input  as number", false},
      {"1,3-4", "failed to parse input 1,3 as number", false},
      {"a-2", "failed to parse input a as number", false},
      {"2-b", "failed to parse input b as number", false},
      {"1x", "failed to parse input 1x as number", false},
      {"+-1", "failed to parse input + as number", false},
      {"+2", "t2 ", true},
  };
  auto tests = sixTests();
  for (const auto& c : cases) {
    // Names the input in a failure message, as the cases share the same checks. A failed ASSERT
    // leaves the test, so later cases are then not run.
    SCOPED_TRACE(c.input);
    auto selection = parseTestInput(c.input, tests);
    if (c.ok) {
      ASSERT_TRUE(selection.has_value()) << selection.error().message();
      EXPECT_EQ(names(*selection), c.selected);
    } else {
      ASSERT_FALSE(selection.has_value());
      EXPECT_EQ(selection.error().message(), c.selected);
    }
  }
}

TEST(ParseProvidedTests, RepeatsAndUnknownNames) {
  // Two tests share a name, and their descriptions tell them apart.
  std::vector<api::Test> tests = {{.name = "smoke", .description = "a"},
                                  {.name = "boot"},
                                  {.name = "smoke", .description = "b"}};
  // "smoke" yields both of its tests in list order and "boot" is named twice, which makes 2 + 1 +
  // 1 = 4.
  auto selection = parseProvidedTests({"smoke", "boot", "boot"}, tests);
  ASSERT_TRUE(selection.has_value());
  ASSERT_EQ(selection->size(), 4u);
  EXPECT_EQ((*selection)[0].description, "a");
  EXPECT_EQ((*selection)[1].description, "b");
  EXPECT_EQ(names(*selection), "smoke smoke boot boot ");

  // Names are matched with their case, so "Smoke" is unknown. It comes before "nope" and is the
  // one reported.
  auto missing = parseProvidedTests({"boot", "Smoke", "nope"}, tests);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "test Smoke not found");
}

TEST(BuildTestIDs, JoinsWithCommas) {
  EXPECT_EQ(buildTestIDs({}), "");
  // Two default tests have the same identifier, and both appear: joining does not remove repeats.
  TestSelection two(2);
  EXPECT_EQ(buildTestIDs(two), "00000000000000000000000000,00000000000000000000000000");
}

}  // namespace
}  // namespace orvctl::jobs
