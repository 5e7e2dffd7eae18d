/*
 * Runs the whole program in-process through Run, with a scripted environment and no HTTP client,
 * and inspects the exit status and the two captured streams. One table covers how a run ends, the
 * other whether the banner precedes the output. Each row gets a fresh environment, while the
 * temporary home is shared within a test.
 */
#include "orvctl/cli/main.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace orvctl::cli {
namespace {

using orvctl::testing::ScriptedEnv;
using orvctl::testing::TempDir;

// The whole program in this process, outside any repository and not logged in.
TEST(Run, ExitStatuses) {
  // The empty argument list is a usage error because the root has subcommands and no default one.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err_start;
  } cases[] = {
      {{"version"}, 0, ""},
      {{"--help"}, 0, ""},
      {{}, kUsageErrorStatus, "orvctl: error: expected one of "},
      {{"--no-such-flag"}, kUsageErrorStatus, "orvctl: error: unknown flag --no-such-flag"},
      {{"files", "get"}, kPrecheckErrorStatus, "orvctl: error: failed to detect git repository: "},
      // A command that needs a login, without one.
      {{"integration"}, kNoLoginStatus, ""},
  };
  TempDir home;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScriptedEnv fake(home.path(), {{"HOME", home.path().string()}});
    EXPECT_EQ(cli::Run(fake.env, c.args), c.status);
    // The blank before the line end is the banner's separator; the repository half after it is
    // empty here.
    EXPECT_TRUE(fake.out.str().starts_with("Not authorized \n\n")) << fake.out.str();
    // An empty `err_start` matches whatever was written, so the successful rows also need the
    // stricter check below.
    EXPECT_TRUE(fake.err.str().starts_with(c.err_start)) << fake.err.str();
    if (c.status == 0) {
      EXPECT_EQ(fake.err.str(), "");
    }
  }
}

// A validate report on standard output stands alone: no banner, however the flags are written.
TEST(Run, NoBannerBeforeAReportOnStandardOutput) {
  // The rows vary how the format and output flags are spelled: joined to a group of short flags,
  // after a blank, or with "=". A lone "-" is taken as a value, since the parser wants two
  // characters before it sees a flag.
  struct Case {
    std::vector<std::string> args;
    bool banner;
  } cases[] = {
      {{"validate", "--format=json"}, false},
      {{"validate", "--format", "junit"}, false},
      {{"-v", "v", "-Fgithub"}, false},
      {{"validate", "-vFjson"}, false},
      {{"validate", "-vF", "json"}, false},
      {{"validate", "-F", "text"}, true},
      {{"validate", "-vFjson", "-o", "report.json"}, true},
      {{"validate", "-vofile", "-Fjson"}, true},
      {{"validate", "--output=report.json", "-Fjson"}, true},
      {{"validate", "-Fjson", "-o", "-"}, false},
      {{"validate", "--output=-", "-Fjson"}, false},
      {{"validate", "-Fjson", "-o", ""}, true},
      {{"files", "-Fjson"}, true},
  };
  TempDir home;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScriptedEnv fake(home.path(), {{"HOME", home.path().string()}});
    // The status is dropped because these rows are about the banner, whatever the command itself
    // makes of the empty directory.
    static_cast<void>(cli::Run(fake.env, c.args));
    EXPECT_EQ(fake.out.str().starts_with("Not authorized \n\n"), c.banner) << fake.out.str();
  }
}

}  // namespace
}  // namespace orvctl::cli
