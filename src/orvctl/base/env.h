#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"
#include "orvctl/base/fd_output.h"

namespace orvctl::base {

// Everything a command needs from the process, so that commands can run against fakes in tests.
// Only SystemEnv() touches the real process.
struct Env {
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // File descriptor behind `in` when it is a terminal (used to turn echo off), else -1.
  int in_fd = -1;
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  // Progress lines that redraw themselves are drawn only on a terminal.
  bool stderr_is_terminal = false;
  // Decided once at start: NO_COLOR, TERM=dumb and a redirected stdout turn it off.
  bool color = false;
  // Why no question may read standard input in this run (for example "--json asks no
  // questions"); empty when questions may be asked.
  std::string no_questions;

  // Value of an environment variable, or nullopt when it is not set.
  std::function<std::optional<std::string>(const std::string&)> lookup_env;
  // The home directory of the user's account entry, nullopt when there is none (or no function).
  std::function<std::optional<std::string>()> account_home;
  // The login name of that account entry, nullopt when there is none (or no function).
  std::function<std::optional<std::string>()> account_name;
  // The working directory.
  std::function<Result<std::filesystem::path>()> working_dir;
  std::function<std::chrono::system_clock::time_point()> now;
  // Uniformly distributed 64-bit random numbers from a source seeded unpredictably.
  std::function<std::uint64_t()> random;

  // Value of an environment variable; empty when it is unset.
  std::string Getenv(const std::string& name) const;
};

// The process's standard output (the `out` of SystemEnv()), written straight to descriptor 1.
FdOutput& StandardOutput();

// The environment variables holding credentials that the program reads: the API token that takes
// the place of a stored login (login/) and the token of HTTPS remotes (git/).
inline constexpr std::array<std::string_view, 2> kCredentialVariables = {"ORVCTL_TOKEN",
                                                                         "GIT_TOKEN"};

// Removes the kCredentialVariables that are set from this process's environment and returns
// their values by name, so that no program started afterwards inherits them. Not safe beside
// other threads that read the environment.
std::map<std::string, std::string, std::less<>> TakeCredentialVariables();

// The environment of this process (streams, terminal flags, real getenv, cwd, clock, random).
// Built on first use, which must come before a second thread starts: it takes the credential
// variables out of the process's environment (TakeCredentialVariables) and answers them itself,
// so that xdg-open, the browser it starts and whatever a library runs never see them.
Env& SystemEnv();

// Decides whether output should be coloured from the variables and the terminal flag.
bool ColorWanted(const Env& env);

}  // namespace orvctl::base
