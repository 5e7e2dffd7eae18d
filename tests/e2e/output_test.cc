// Output that never arrived: a full disk or a closed standard output fails the run, so that a CI
// step does not keep an empty artifact; a reader that went away ends it by SIGPIPE, as in any
// pipeline.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/pipeline_repo.h"

namespace orvctl::testing {
namespace {

class Output : public PipelineRepo {
 protected:
  // Runs `orvctl args...` through the shell with its standard output redirected by `redirect`
  // ("> /dev/full", ">&-"); the shell then prints the exit status on standard error.
  RunResult shell(const std::string& redirect, const std::vector<std::string>& args) const {
    std::vector<std::string> words = {"-c", "\"$0\" \"$@\" " + redirect + "; echo \"exit $?\" >&2",
                                      OrvctlBinary()};
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram(
        "/bin/sh", words,
        {.cwd = repo_.root(),
         .env = {{"HOME", repo_.home().string()}, {"PATH", bin().string() + ":/usr/bin:/bin"}}});
  }
};

TEST_F(Output, AFailedWriteFailsTheRun) {
  const std::vector<std::vector<std::string>> commands = {
      {"files", "get", "--json"},
      {"validate", "-F", "gitlab"},
      {"validate", "-F", "junit"},
      {"version"},
  };
  struct Case {
    std::string redirect;
    std::string reason;
  } cases[] = {
      {"> /dev/full", "no space left on device"},
      {">&-", "bad file descriptor"},
  };
  for (const auto& c : cases) {
    for (const auto& args : commands) {
      SCOPED_TRACE(c.redirect + " " + ::testing::PrintToString(args));
      auto r = shell(c.redirect, args);
      EXPECT_EQ(r.err,
                "orvctl: error: failed to write standard output: " + c.reason + "\nexit 1\n");
    }
  }
  // The auth file is not where a closed standard output's text went.
  auto r = exec({"files", "get"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(Output, AReaderThatWentAwayEndsTheRunBySigpipe) {
  // The reader is gone before the first write: the shell sees 128 + SIGPIPE, and nothing is said.
  auto r = RunProgram(
      "/bin/sh",
      {"-c", "{ sleep 1; \"$0\" \"$@\"; echo \"exit $?\" >&2; } | true", OrvctlBinary(), "--help"},
      {.cwd = repo_.root(), .env = {{"HOME", repo_.home().string()}}});
  EXPECT_EQ(r.err, "exit 141\n");
}

}  // namespace
}  // namespace orvctl::testing
