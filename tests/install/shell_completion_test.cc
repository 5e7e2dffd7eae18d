#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kDocs = ORVCTL_DOCS_DIR;

// A working directory with a few files to complete and a home of its own.
class ShellCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("workflow.yaml", "");
    dir_.Write("images.tar.gz", "");
    dir_.Write("wdir/inner", "");
    fs::create_directories(dir_.path() / "home");
  }

  RunOptions Options() const {
    return {.cwd = dir_.path(),
            .env = {{"HOME", (dir_.path() / "home").string()}, {"TMPDIR", dir_.path().string()}}};
  }

  // The offered words, one per line of `out`; a trailing "/" of a directory and empty lines are
  // dropped, and so is what fish prints after a tab (the description).
  static std::set<std::string> Offered(const std::string& out) {
    std::set<std::string> words;
    for (auto line : base::Split(out, '\n')) {
      line = line.substr(0, line.find('\t'));
      if (line.ends_with("/")) line.pop_back();
      if (!line.empty()) words.insert(line);
    }
    return words;
  }

  // bash: the function is called as bash calls it, with COMP_WORDS and COMP_CWORD set, in a shell
  // without the bash-completion package's helpers.
  std::set<std::string> Bash(const std::string& line) const {
    std::vector<std::string> args{
        "--norc", "--noprofile", "-c",
        // One script, written in two pieces.
        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "  // NOLINT(bugprone-suspicious-missing-comma)
        "_orvctl; printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash", (kDocs / "orvctl.bash").string()};
    for (const auto& word : base::Split(line, ' ')) args.push_back(word);
    RunResult run = RunProgram("/bin/bash", args, Options());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return Offered(run.out);
  }

  std::set<std::string> Zsh(const std::string& line) const {
    RunResult run = RunProgram(
        "/usr/bin/zsh",
        {"-f", ORVCTL_SOURCE_DIR "/tests/install/zsh_complete.zsh", kDocs.string(), line},
        Options());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return Offered(run.out);
  }

  std::set<std::string> Fish(const std::string& line) const {
    RunResult run = RunProgram("/usr/bin/fish",
                               {"--no-config", "-c", "source $argv[1]; complete -C $argv[2]",
                                (kDocs / "orvctl.fish").string(), line},
                               Options());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // fish 4 also offers candidates that merely contain the typed letters in order ("--y" finds
    // "--verbosity"); what the script offers is what starts with the word.
    std::string word = line.substr(line.find_last_of(' ') + 1);
    std::set<std::string> offered;
    for (const auto& candidate : Offered(run.out)) {
      if (candidate.starts_with(word)) offered.insert(candidate);
    }
    return offered;
  }

  TempDir dir_;
};

struct Case {
  std::string line;  // the command line up to the cursor
  std::set<std::string> offered;
};

// Every shell offers the same words.
const Case kCases[] = {
    {"orvctl fi", {"files"}},
    {"orvctl -v fi", {"files"}},
    {"orvctl files ", {"add", "get", "update", "delete"}},
    {"orvctl f ", {"add", "get", "update", "delete"}},
    {"orvctl sync --f", {"--force"}},
    {"orvctl sync --y", {"--yes"}},
    {"orvctl sync --remote", {"--remote", "--remote-url"}},
    {"orvctl files get --j", {"--json"}},
    {"orvctl files add --c", {"--config"}},
    // Flags of the default sub-command are taken by its group.
    {"orvctl int --pu", {"--public"}},
    {"orvctl validate wo", {"workflow.yaml"}},
    // validate takes any number of paths, and a path for its report.
    {"orvctl validate x.yaml wo", {"workflow.yaml"}},
    {"orvctl validate --output w", {"wdir", "workflow.yaml"}},
    {"orvctl sync -p w", {"wdir", "workflow.yaml"}},
    {"orvctl files update -n x fw ima", {"images.tar.gz"}},
    // The name of a file set is not a path; a token is no path either.
    {"orvctl files add ima", {}},
    {"orvctl login -t ", {}},
};

TEST_F(ShellCompletionTest, Bash) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Bash(c.line), c.offered);
  }
}

TEST_F(ShellCompletionTest, BashFlagValueAfterEquals) {
  // With "=" among COMP_WORDBREAKS, bash hands "--path=w" over as three words.
  EXPECT_EQ(Bash("orvctl sync --path = w"), (std::set<std::string>{"wdir", "workflow.yaml"}));
  EXPECT_EQ(Bash("orvctl sync --path=w"),
            (std::set<std::string>{"--path=wdir", "--path=workflow.yaml"}));
}

TEST_F(ShellCompletionTest, Zsh) {
  RunResult syntax = RunProgram("/usr/bin/zsh", {"-n", (kDocs / "_orvctl").string()}, Options());
  ASSERT_EQ(syntax.exit_code, 0) << syntax.err;
  RunResult loaded = RunProgram(
      "/usr/bin/zsh",
      {"-f", "-c",
       "fpath=($1 $fpath); autoload -Uz compinit && compinit -u -D && autoload -Uz +X _orvctl",
       "zsh", kDocs.string()},
      Options());
  ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
  EXPECT_EQ(loaded.err, "");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Zsh(c.line), c.offered);
  }
}

TEST_F(ShellCompletionTest, Fish) {
  RunResult syntax = RunProgram("/usr/bin/fish",
                                {"--no-config", "-n", (kDocs / "orvctl.fish").string()}, Options());
  ASSERT_EQ(syntax.exit_code, 0) << syntax.err;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Fish(c.line), c.offered);
  }
}

}  // namespace
}  // namespace orvctl::testing
