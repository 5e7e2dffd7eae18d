/*
 * Feeds scripted draws to generateName to pin down which word each draw selects and that all 400
 * pairs can occur.
 */
#include "orvctl/workspace/name_generator.h"

#include <set>

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "tests/support/git_fixture.h"

namespace orvctl::workspace {
namespace {

// Draws wrap at 20: 23 selects adjective 3, "atomic", and the largest 64-bit value leaves 15,
// "mega".
TEST(GenerateName, AdjectiveAndNounFromTheLists) {
  testing::ScriptedEnv fake("/");
  struct Case {
    std::vector<std::uint64_t> draws;
    std::string want;
  } cases[] = {
      {{0, 0}, "quantum-matrix"},
      {{19, 19}, "photon-tensor"},
      {{23, 5}, "atomic-flux"},
      {{~std::uint64_t{0}, 40}, "mega-matrix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    fake.random_values = c.draws;
    // The fake is shared by the cases, so reading must restart at the first draw.
    fake.random_next = 0;
    EXPECT_EQ(generateName(fake.env), c.want);
  }
}

TEST(GenerateName, ReachesEveryCombination) {
  testing::ScriptedEnv fake("/");
  fake.random_values.clear();
  for (std::uint64_t a = 0; a < 20; ++a) {
    for (std::uint64_t n = 0; n < 20; ++n) {
      fake.random_values.push_back(a);
      fake.random_values.push_back(n);
    }
  }
  std::set<std::string> names;
  for (int i = 0; i < 400; ++i) names.insert(generateName(fake.env));
  // 400 calls use up the 800 queued values in pairs; a repeated name would shrink the set.
  EXPECT_EQ(names.size(), 400u);
  for (const auto& name : names) {
    auto parts = base::Split(name, '-');
    ASSERT_EQ(parts.size(), 2u) << name;
  }
}

}  // namespace
}  // namespace orvctl::workspace
