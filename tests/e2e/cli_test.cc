// The command line as a user meets it: help, errors, exit statuses, version, colour.

#include <gtest/gtest.h>

#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

constexpr const char* kBanner = "Not authorized \n\n";
constexpr const char* kProgramHelpStart =
    "Usage: orvctl <command> [flags]\n\nCLI tool of orvane\n\n";
constexpr const char* kProgramHelpEnd =
    "Run \"orvctl <command> --help\" for more information on a command.\n";

class CliTest : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> args, std::map<std::string, std::string> extra_env = {},
                bool tty = false) {
    std::map<std::string, std::string> env{{"HOME", home_.path().string()}};
    env.insert(extra_env.begin(), extra_env.end());
    return RunOrvctl(args, {.cwd = home_.path(), .env = env, .stdout_tty = tty});
  }

  TempDir home_;
};

TEST_F(CliTest, NoArgumentsPrintsHelpAndExpectedCommands) {
  auto r = Run({});
  EXPECT_EQ(r.exit_code, 80);
  EXPECT_TRUE(r.out.starts_with(std::string(kBanner) + kProgramHelpStart)) << r.out;
  EXPECT_TRUE(r.out.ends_with(std::string(kProgramHelpEnd) + "\n")) << r.out;
  EXPECT_EQ(r.err,
            "orvctl: error: expected one of \"login\",  \"version\",  \"init\",  \"integration\",  "
            "\"synchronization\",  ...\n");
}

TEST_F(CliTest, ProgramHelpListsGroupsInOrderAndExits0) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    auto r = Run({flag});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(std::string(kBanner) + kProgramHelpStart)) << r.out;
    EXPECT_TRUE(r.out.ends_with(kProgramHelpEnd)) << r.out;
    size_t pos = 0;
    for (const char* needle : {"System\n",
                               "  login [<email> [<password>]]",
                               "Login to Orvane using email and password.",
                               "  version ",
                               "Repo Actions\n",
                               "  init [<workflow-name>]",
                               "  integration (int) add ",
                               "(default)",
                               "  integration (int) update ",
                               "  integration (int) delete ",
                               "  synchronization (sync) ",
                               "  validate (v) [<path> ...] ",
                               "  job (j) [<binaries> ...] ",
                               "Storage Management\n",
                               "  files (f) add <name> <path> ",
                               "  files (f) get [<name>] ",
                               "  files (f) update <files-name> <path> ",
                               "  files (f) delete <files-name> ",
                               "Secrets\n",
                               "  secrets (s) update <key> [<value>] ",
                               "  secrets (s) get ",
                               "Flags:\n",
                               "  -h, --help ",
                               "Show context-sensitive help.",
                               "  -v, --verbosity ",
                               "Verbose output"}) {
      size_t found = r.out.find(needle, pos);
      ASSERT_NE(found, std::string::npos) << needle << "\n" << r.out;
      pos = found;
    }
  }
}

TEST_F(CliTest, VersionAfterBanner) {
  auto r = Run({"version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string(kBanner) + "Orvane CLI unstable\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, CommandLineErrorsPrintCommandHelpThenTheError) {
  struct Case {
    std::vector<std::string> args;
    std::string usage;  // first line of the help printed
    std::string error;
  } cases[] = {
      {{"frobnicate"}, "Usage: orvctl <command> [flags]", "unexpected argument frobnicate"},
      {{"login", "-e"}, "Usage: orvctl login [<email> [<password>]] [flags]", "unknown flag -e"},
      {{"version", "--colour"}, "Usage: orvctl version [flags]", "unknown flag --colour"},
      {{"int", "update", "--port", "eighty"},
       "Usage: orvctl integration update [flags]",
       "--port: expected a valid 64 bit int but got \"eighty\""},
      {{"init", "--force=perhaps"},
       "Usage: orvctl init [<workflow-name>] [flags]",
       "--force: bool value must be true, 1, yes, false, 0 or no but got \"perhaps\""},
      {{"job", "coreboot.rom"},
       "Usage: orvctl job [<binaries> ...] [flags]",
       "<binaries>: expected \"<key>=<value>\" but got \"coreboot.rom\""},
      {{"secrets", "update"},
       "Usage: orvctl secrets update <key> [<value>] [flags]",
       "missing positional arguments <key>"},
      {{"secrets"},
       "Usage: orvctl secrets <command> [flags]",
       "expected one of \"update\",  \"get\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Run(c.args);
    EXPECT_EQ(r.exit_code, 80);
    EXPECT_TRUE(r.out.starts_with(std::string(kBanner) + c.usage + "\n")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n\n")) << r.out;
    EXPECT_EQ(r.err, "orvctl: error: " + c.error + "\n");
  }
}

TEST_F(CliTest, FilesPrecheckOutsideWorkspace) {
  auto r = Run({"files", "get"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.starts_with(std::string(kBanner) +
                                "Usage: orvctl files get [<name>] [flags]\n\nget files\n"))
      << r.out;
  EXPECT_TRUE(r.err.starts_with("orvctl: error: failed to detect git repository: ")) << r.err;

  auto help = Run({"files", "get", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with(std::string(kBanner) + "Usage: orvctl files get [<name>]"));
}

TEST_F(CliTest, IntegrationDefaultsToAdd) {
  for (auto args : {std::vector<std::string>{"integration"}, {"int", "-p"}, {"int", "--public"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = Run(args);
    // add runs, and needs a login first: without one it fails with the status that says so.
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.out, std::string(kBanner) + "failed to load tokens: not logged in\n");
  }
}

TEST_F(CliTest, ColourOnlyOnATerminal) {
  auto tty = Run({"version"}, {}, /*tty=*/true);
  EXPECT_EQ(tty.out, std::string(kBanner) + "Orvane CLI \x1b[35munstable\x1b[0m\n");
  auto failed = Run({"int"}, {}, /*tty=*/true);
  EXPECT_NE(failed.out.find("\x1b[31mfailed to load tokens: not logged in\x1b[0m\n"),
            std::string::npos)
      << failed.out;

  for (auto env : {std::map<std::string, std::string>{{"NO_COLOR", "1"}}, {{"TERM", "dumb"}}}) {
    auto r = Run({"version"}, env, /*tty=*/true);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  }
  // An empty NO_COLOR does not count.
  auto empty = Run({"version"}, {{"NO_COLOR", ""}}, /*tty=*/true);
  EXPECT_NE(empty.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(Run({"int"}).out.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace orvctl::testing
