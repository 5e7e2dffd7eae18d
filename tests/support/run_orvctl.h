#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orvctl::testing {

struct RunResult {
  int exit_code = -1;  // -1 when the process was killed by a signal or timed out
  std::string out;
  std::string err;
  bool timed_out = false;
  // With RunOptions::stdin_tty: what the input terminal showed back of what was typed (its echo),
  // as read on its master side.
  std::string terminal;
};

struct RunOptions {
  std::filesystem::path cwd;
  // The whole environment of the child besides PATH (a fixed system PATH unless given here):
  // nothing of the test's own environment leaks in (no proxies, no GIT_TOKEN, no NO_COLOR unless
  // given).
  std::map<std::string, std::string> env;
  std::string stdin_data;
  std::chrono::seconds timeout{60};
  // Connect standard output to a pseudo-terminal instead of a pipe (its line ends then read
  // "\r\n"; RunResult::out has them turned back into "\n").
  bool stdout_tty = false;
  // The same for standard error (RunResult::err).
  bool stderr_tty = false;
  // Connect standard input to a pseudo-terminal: `stdin_data` is typed into it, followed by the
  // end-of-input key (Ctrl-D, twice when the data does not end its last line), so the program
  // meets a terminal whose input ends.
  bool stdin_tty = false;
  // With `stdin_tty`: type only once standard output or standard error shows this prompt for a
  // hidden answer and the terminal no longer echoes, as a user answers it. A program that leaves
  // echo on gets the answer 10 seconds after the prompt, and RunResult::terminal shows the echo.
  std::string hidden_prompt;
  // Read standard input from this file (for example /dev/zero) instead of `stdin_data`.
  std::filesystem::path stdin_path;
};

// Runs `program` with `args` and collects its output.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options);

// Runs the built orvctl binary.
RunResult RunOrvctl(const std::vector<std::string>& args, const RunOptions& options);

// Path of the built orvctl binary.
std::string OrvctlBinary();

// `out` without the banner that starts it: the user line and the empty line after it. Adds a test
// failure and returns `out` as it is when `out` does not start with a banner.
std::string StripBanner(const std::string& out);

}  // namespace orvctl::testing
