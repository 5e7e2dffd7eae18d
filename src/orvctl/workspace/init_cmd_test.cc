/*
 * Runs the `init` command's check and its main step against temporary git repositories, with a
 * scripted environment in place of the real working directory and output.
 */
#include "orvctl/workspace/init_cmd.h"

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "tests/support/git_fixture.h"

namespace orvctl::workspace {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::ScriptedEnv;

TEST(InitCmd, BeforeResolve) {
  GitRepo repo;
  // Starting below the root shows that the check accepts any depth of the working copy, not just
  // its top.
  fs::create_directories(repo.root() / "sub");
  ScriptedEnv inside(repo.root() / "sub");
  EXPECT_TRUE(InitCmd{}.BeforeResolve(inside.env).has_value());

  testing::TempDir dir;
  ScriptedEnv outside(dir.path());
  auto status = InitCmd{}.BeforeResolve(outside.env);
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().message().starts_with("failed to detect git repository: "));

  ScriptedEnv no_cwd(dir.path());
  // Replaces the lookup itself, so the failure comes from the working directory and not from the
  // git check.
  no_cwd.env.working_dir = []() -> Result<fs::path> { return Fail("getcwd: no such file"); };
  status = InitCmd{}.BeforeResolve(no_cwd.env);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "failed to get current directory: getcwd: no such file");
}

TEST(InitCmd, RunPrintsTheWorkspaceInGreen) {
  GitRepo repo;
  fs::create_directories(repo.root() / "sub");
  ScriptedEnv fake(repo.root() / "sub");
  fake.env.color = true;
  // A fixed name makes the folder predictable: "fw" gives workflows/workflow-fw.
  InitCmd cmd{.workflow_name = "fw", .no_templates = true, .force = false};
  auto status = cmd.Run(fake.env);
  ASSERT_TRUE(status.has_value()) << status.error().message();
  // The color reset follows the newline because the whole formatted line, newline included, is
  // printed in green.
  EXPECT_EQ(fake.out.str(), "\x1b[32mRepository initialized successfully in " +
                                repo.root().string() + "/.orvane/.\n\x1b[0m");
  EXPECT_TRUE(fs::is_directory(repo.root() / ".orvane" / "workflows" / "workflow-fw"));

  // The first run started in "sub" and this one at the root, yet both resolve to the same .orvane,
  // so without force the second is refused. The new environment starts with empty output, which
  // proves that no success line was printed.
  ScriptedEnv again(repo.root());
  status = cmd.Run(again.env);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(),
            "failed to initialize base directory: directory .orvane already exists");
  EXPECT_EQ(again.out.str(), "");
}

}  // namespace
}  // namespace orvctl::workspace
