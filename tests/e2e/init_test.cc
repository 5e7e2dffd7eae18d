// `orvctl init` run as a user would, in temporary working copies.
#include <regex>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/git_fixture.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

// Runs orvctl in `cwd` with HOME in the fixture, and without colour (output is a pipe).
RunResult runIn(const GitRepo& repo, const fs::path& cwd, const std::vector<std::string>& args) {
  return RunOrvctl(args, {.cwd = cwd, .env = {{"HOME", repo.home().string()}}});
}

std::vector<std::string> listDir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(InitCommand, FromASubdirectoryCreatesTheWorkspaceAtTheRoot) {
  GitRepo repo;
  fs::create_directories(repo.root() / "src" / "board");
  auto result = runIn(repo, repo.root() / "src" / "board", {"init", "fw"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(StripBanner(result.out),
            "Repository initialized successfully in " + repo.root().string() + "/.orvane/.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(listDir(repo.root() / ".orvane"),
            (std::vector<std::string>{"README.md", "duts", "storage", "workflows"}));
  EXPECT_EQ(listDir(repo.root() / ".orvane" / "duts" / "dut-fw"),
            (std::vector<std::string>{"dut.yaml", "post.yaml", "pre.yaml"}));
  EXPECT_EQ(listDir(repo.root() / ".orvane" / "workflows" / "workflow-fw"),
            (std::vector<std::string>{"tests", "workflow.yaml"}));
  EXPECT_FALSE(fs::exists(repo.root() / "src" / "board" / ".orvane"));
}

TEST(InitCommand, OutsideAWorkingCopyFailsInThePreCheck) {
  GitRepo repo;  // only for its HOME
  TempDir dir;
  auto result = runIn(repo, dir.path(), {"init", "fw"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("Usage: orvctl init"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.rfind("orvctl: error: failed to detect git repository: ", 0), 0u)
      << result.err;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(InitCommand, ExistingWorkspaceIsLeftAlone) {
  GitRepo repo;
  repo.Write(".orvane/mine.txt", "keep me");
  auto result = runIn(repo, repo.root(), {"init", "fw"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(StripBanner(result.out),
            "failed to initialize base directory: directory .orvane already exists\n");
  EXPECT_EQ(listDir(repo.root() / ".orvane"), (std::vector<std::string>{"mine.txt"}));
}

TEST(InitCommand, ForceReplacesTheWholeWorkspace) {
  GitRepo repo;
  repo.Write(".orvane/mine.txt", "gone");
  repo.Write(".orvane/workflows/workflow-old/workflow.yaml", "gone");
  auto result = runIn(repo, repo.root(), {"init", "--force", "new"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(StripBanner(result.out),
            "Repository initialized successfully in " + repo.root().string() + "/.orvane/.\n");
  EXPECT_EQ(listDir(repo.root() / ".orvane"),
            (std::vector<std::string>{"README.md", "duts", "storage", "workflows"}));
  EXPECT_EQ(listDir(repo.root() / ".orvane" / "workflows"),
            (std::vector<std::string>{"workflow-new"}));
}

TEST(InitCommand, NoTemplates) {
  GitRepo repo;
  auto result = runIn(repo, repo.root(), {"init", "-n", "fw"});
  EXPECT_EQ(result.exit_code, 0);
  fs::path workspace = repo.root() / ".orvane";
  EXPECT_TRUE(fs::is_empty(workspace / "workflows" / "workflow-fw"));
  EXPECT_TRUE(fs::is_empty(workspace / "duts" / "dut-fw"));
  EXPECT_TRUE(fs::is_empty(workspace / "storage"));
  EXPECT_TRUE(fs::exists(workspace / "README.md"));
}

TEST(InitCommand, GeneratedNames) {
  const std::regex generated(
      "(quantum|cosmic|stellar|atomic|neural|cyber|digital|sonic|lunar|solar|plasma|crystal|"
      "binary|nano|hyper|mega|ultra|fusion|nebula|photon)-(matrix|nexus|pulse|core|wave|flux|node|"
      "grid|sphere|prism|vortex|beacon|cipher|portal|echo|vector|helix|quark|vertex|tensor)");
  struct Case {
    std::string name;
    std::vector<std::string> args;
  } cases[] = {
      {"no name", {"init"}},
      {"an empty name", {"init", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GitRepo repo;
    auto result = runIn(repo, repo.root(), c.args);
    ASSERT_EQ(result.exit_code, 0);
    auto workflows = listDir(repo.root() / ".orvane" / "workflows");
    ASSERT_EQ(workflows.size(), 1u);
    std::string name = workflows[0].substr(std::string("workflow-").size());
    EXPECT_TRUE(std::regex_match(name, generated)) << name;
    EXPECT_EQ(listDir(repo.root() / ".orvane" / "duts"), (std::vector<std::string>{"dut-" + name}));
    std::string workflow =
        ReadFile(repo.root() / ".orvane" / "workflows" / workflows[0] / "workflow.yaml");
    EXPECT_NE(workflow.find("\nname: " + name + "\n"), std::string::npos) << workflow;
  }
}

TEST(InitCommand, NameIsEscapedInDocumentsOnly) {
  GitRepo repo;
  auto result = runIn(repo, repo.root(), {"init", "a&b"});
  ASSERT_EQ(result.exit_code, 0);
  fs::path dir = repo.root() / ".orvane" / "workflows" / "workflow-a&b";
  EXPECT_TRUE(fs::is_directory(repo.root() / ".orvane" / "duts" / "dut-a&b"));
  EXPECT_NE(ReadFile(dir / "workflow.yaml").find("\nname: a&amp;b\n"), std::string::npos);
}

TEST(InitCommand, Modes) {
  GitRepo repo;
  mode_t saved = ::umask(022);  // the child inherits it
  auto result = runIn(repo, repo.root(), {"init", "fw"});
  ::umask(saved);
  ASSERT_EQ(result.exit_code, 0);
  fs::path workspace = repo.root() / ".orvane";
  struct Case {
    fs::path path;
    unsigned mode;
  } cases[] = {
      {workspace, 0755},
      {workspace / "storage", 0755},
      {workspace / "workflows" / "workflow-fw" / "tests", 0755},
      {workspace / "README.md", 0600},
      {workspace / "duts" / "dut-fw" / "pre.yaml", 0600},
      {workspace / "workflows" / "workflow-fw" / "tests" / "test.yaml", 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    struct stat info {};
    ASSERT_EQ(::stat(c.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
  }
}

}  // namespace
}  // namespace orvctl::testing
