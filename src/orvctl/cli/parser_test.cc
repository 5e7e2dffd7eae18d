#include "orvctl/cli/parser.h"

#include <gtest/gtest.h>

#include "orvctl/cli/command_tree.h"
#include "tests/support/fake_env.h"

namespace orvctl::cli {
namespace {

// Parses against the real command tree with commands that must not run.
class ParseTest : public ::testing::Test {
 protected:
  ParseResult Run(const std::vector<std::string>& args) {
    program_ = BuildProgram(env_, cli_);
    return Parse(env_, program_, args);
  }

  orvctl::testing::ScriptedEnv fake_{"/work/repo", {{"HOME", "/home/dev"}}};
  base::Env& env_ = fake_.env;
  std::ostringstream& out_ = fake_.out;
  std::ostringstream& err_ = fake_.err;
  CLI cli_;
  Program program_;
};

TEST_F(ParseTest, ValueConversions) {
  struct Case {
    std::vector<std::string> args;
    ParseStatus status;
    std::string error;  // stderr line, empty when none
  } cases[] = {
      {{"integration", "add", "--port", "x"},
       ParseStatus::kUsageError,
       "orvctl: error: --port: expected a valid 64 bit int but got \"x\"\n"},
      {{"int", "--public=maybe"},
       ParseStatus::kUsageError,
       "orvctl: error: --public: bool value must be true, 1, yes, false, 0 or no but got "
       "\"maybe\"\n"},
      {{"job", "nokey"},
       ParseStatus::kUsageError,
       "orvctl: error: <binaries>: expected \"<key>=<value>\" but got \"nokey\"\n"},
      {{"login", "-e"}, ParseStatus::kUsageError, "orvctl: error: unknown flag -e\n"},
      {{"login", "--nope"}, ParseStatus::kUsageError, "orvctl: error: unknown flag --nope\n"},
      {{"bogus"}, ParseStatus::kUsageError, "orvctl: error: unexpected argument bogus\n"},
      {{"version", "extra"},
       ParseStatus::kUsageError,
       "orvctl: error: unexpected argument extra\n"},
      {{"secrets"},
       ParseStatus::kUsageError,
       "orvctl: error: expected one of \"update\",  \"get\"\n"},
      {{"secrets", "update", "k"},
       ParseStatus::kUsageError,
       "orvctl: error: missing positional arguments <value>\n"},
      {{"secrets", "update"},
       ParseStatus::kUsageError,
       "orvctl: error: missing positional arguments <key> <value>\n"},
      {{"login", "--api"},
       ParseStatus::kUsageError,
       "orvctl: error: --api: expected STRING value but got EOL\n"},
      {{"version", "--help"}, ParseStatus::kHelp, ""},
      {{"int", "-p", "-i", "-5"}, ParseStatus::kRun, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    err_.str("");
    cli_ = CLI{};
    EXPECT_EQ(Run(c.args).status, c.status);
    EXPECT_EQ(err_.str(), c.error);
  }
}

TEST_F(ParseTest, AppliesValuesAndDefaults) {
  ASSERT_EQ(Run({"job", "Binary=./a.rom", "Data=x=y;z", "-t", "a,b", "--partial-tests", "c", "-v"})
                .status,
            ParseStatus::kRun);
  EXPECT_TRUE(cli_.verbosity);
  EXPECT_EQ(cli_.job.binaries,
            (std::map<std::string, std::string>{{"Binary", "./a.rom"}, {"Data", "x=y;z"}}));
  EXPECT_EQ(cli_.job.partial_tests, (std::vector<std::string>{"a", "b", "c"}));

  ASSERT_EQ(Run({"int", "-p"}).status, ParseStatus::kRun);
  EXPECT_TRUE(cli_.integration.add.public_);

  // sync's pre-check needs a working copy; without one it fails after the defaults are set.
  ASSERT_EQ(Run({"sync"}).status, ParseStatus::kPrecheckError);
  EXPECT_EQ(cli_.synchronization.path, ".orvane");
  EXPECT_EQ(cli_.synchronization.remote, "origin");

  ASSERT_EQ(Run({"login", "--api=http://x", "-tT0K"}).status, ParseStatus::kRun);
  EXPECT_EQ(cli_.login.api, "http://x");
  EXPECT_EQ(cli_.login.token, "T0K");
}

TEST_F(ParseTest, ValidatePathIsMadeAbsolute) {
  struct Case {
    std::vector<std::string> args;
    std::string path;
  } cases[] = {
      {{"validate"}, "/work/repo"},
      {{"v", "sub/dir/"}, "/work/repo/sub/dir"},
      {{"v", "~/ws"}, "/home/dev/ws"},
      {{"v", "/abs/path"}, "/abs/path"},
      {{"v", "-"}, "-"},
      {{"v", "../other"}, "/work/other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The pre-check needs a repository; it runs before values are applied, so check its effect
    // only through the parsed value of a successful or pre-check-failed parse.
    cli_ = CLI{};
    program_ = BuildProgram(env_, cli_);
    program_.root.children[5].before_resolve = nullptr;
    ASSERT_EQ(Parse(env_, program_, c.args).status, ParseStatus::kRun);
    EXPECT_EQ(cli_.validate.path, c.path);
  }
}

TEST_F(ParseTest, MultiLineErrorsAreIndented) {
  program_ = BuildProgram(env_, cli_);
  program_.root.children[2].before_resolve = [] { return Status(Fail("first\nsecond\n")); };
  EXPECT_EQ(Parse(env_, program_, {"init"}).status, ParseStatus::kPrecheckError);
  EXPECT_EQ(err_.str(), "orvctl: error: first\n               second\n");
  EXPECT_TRUE(out_.str().starts_with("Usage: orvctl init [<workflow-name>] [flags]\n"));
}

}  // namespace
}  // namespace orvctl::cli
