/*
 * Checks that taking the credentials returns their values, an empty one included, and removes them
 * from the process, while an unrelated variable stays.
 */
#include "orvctl/base/env.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(Env, CredentialVariablesAreTakenOutOfTheProcessEnvironment) {
  setenv("ORVCTL_TOKEN", "env-token", 1);
  setenv("GIT_TOKEN", "", 1);
  setenv("ORVCTL_API", "http://127.0.0.1:1", 1);
  auto taken = TakeCredentialVariables();
  EXPECT_EQ(taken, (std::map<std::string, std::string, std::less<>>{
                       {"GIT_TOKEN", ""}, {"ORVCTL_TOKEN", "env-token"}}));
  EXPECT_EQ(std::getenv("ORVCTL_TOKEN"), nullptr);
  EXPECT_EQ(std::getenv("GIT_TOKEN"), nullptr);
  EXPECT_STREQ(std::getenv("ORVCTL_API"), "http://127.0.0.1:1");
  // A second call finds nothing, so the first result is the only copy left.
  EXPECT_TRUE(TakeCredentialVariables().empty());
  unsetenv("ORVCTL_API");
}

}  // namespace
}  // namespace orvctl::base
