/*
 * Exercises the workspace pre-check on temporary repositories, with and without `.orvane` and the
 * "origin" remote. Each failing case lacks exactly one of the two, so its message can only come
 * from that check.
 */
#include "orvctl/workspace/initialized.h"

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"

namespace orvctl::workspace {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScriptedEnv;

TEST(CheckIfDirectoryIsInitialized, Cases) {
  struct Case {
    std::string name;
    bool orvane;
    bool origin;
    std::string want;  // empty: passes
  } cases[] = {
      {"initialised", true, true, ""},
      {"no workspace", false, true,
       "'.orvane' directory does not exist in the root of the git repository"},
      {"no origin", true, false, "failed to get remote 'origin': remote 'origin' does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo repo(c.origin);
    if (c.orvane) fs::create_directories(repo.root() / ".orvane");
    fs::create_directories(repo.root() / "sub");
    ScriptedEnv fake(repo.root() / "sub");
    // Starting in "sub" makes the check find the repository root by itself; `.orvane` exists only
    // there.
    auto status = checkIfDirectoryIsInitialized(fake.env, repo.root() / "sub");
    if (c.want.empty()) {
      EXPECT_TRUE(status.has_value()) << status.error().message();
    } else {
      ASSERT_FALSE(status.has_value());
      EXPECT_EQ(status.error().message(), c.want);
    }
  }
}

// The check fails only when the path is absent, so an empty regular file passes. The default
// GitRepo has an "origin", otherwise this would fail on the remote.
TEST(CheckIfDirectoryIsInitialized, AFileNamedOrvaneCountsAsPresent) {
  GitRepo repo;
  repo.Write(".orvane", "");
  ScriptedEnv fake(repo.root());
  EXPECT_TRUE(checkIfDirectoryIsInitialized(fake.env, repo.root()).has_value());
}

}  // namespace
}  // namespace orvctl::workspace
