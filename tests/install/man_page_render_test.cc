#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "orvctl/cli/command_tree.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

// Every command of the tree by its full name ("orvctl files add"), and every flag ("--force").
void Walk(const cli::Command& command, const std::string& name, std::vector<std::string>& words) {
  words.push_back(name);
  for (const auto& flag : command.flags) words.push_back("--" + flag.name);
  for (const auto& child : command.children) Walk(child, name + " " + child.name, words);
}

TEST(ManPageRenderTest, RendersWithoutWarningsAndNamesEveryCommandAndFlag) {
  TempDir home;
  // The page as installed, compressed; the C locale renders \- as the ASCII hyphen.
  RunResult man = RunProgram(
      "/usr/bin/man",
      {"--warnings", "-l", (std::filesystem::path(ORVCTL_DOCS_DIR) / "orvctl.1.gz").string()},
      {.env = {{"MANWIDTH", "80"}, {"LC_ALL", "C"}, {"HOME", home.path().string()}}});
  ASSERT_EQ(man.exit_code, 0) << man.err
                              << "(man comes with man-db, which scripts/dev test installs)";
  EXPECT_EQ(man.err, "");
  // Really rendered: the sections appear as headings, no request is left as text.
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS",
                              "WAITING FOR THE LAB", "ENVIRONMENT", "FILES", "SEE ALSO"}) {
    EXPECT_NE(man.out.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
  }
  for (const auto& line : base::Split(man.out, '\n')) {
    EXPECT_FALSE(line.starts_with(".") || line.starts_with("'")) << line;
  }

  base::Env env;
  api::RunSession session(env, nullptr);
  cli::CLI cli;
  cli::Program program = cli::BuildProgram(session, cli);
  std::vector<std::string> words;
  Walk(program.root, program.name, words);
  ASSERT_GT(words.size(), 20u);
  for (const auto& word : words) EXPECT_NE(man.out.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace orvctl::testing
