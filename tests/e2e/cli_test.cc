#include <gtest/gtest.h>

#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

TEST(Cli, BannerWithoutLogin) {
  TempDir home;
  auto result = RunOrvctl({"version"}, {.cwd = home.path(), .env = {{"HOME", home.path()}}});
  EXPECT_EQ(result.out.substr(0, 17), "Not authorized \n\n");
}

}  // namespace
}  // namespace orvctl::testing
