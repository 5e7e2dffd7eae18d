/*
 * Connects the Env interface to the real process. SystemEnv builds one Env on first use: it first
 * moves the credential variables out of the environment, then fills in streams, terminal flags and
 * callbacks, and last derives the colour setting from them. Lookups ask the saved credentials
 * before the live environment.
 */
#include "orvctl/base/env.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace orvctl::base {

std::string Env::Getenv(const std::string& name) const {
  if (!lookup_env) return {};
  return lookup_env(name).value_or("");
}

bool ColorWanted(const Env& env) {
  // Getenv gives the same empty text for unset and empty, so an empty NO_COLOR does not turn
  // colour off.
  if (!env.Getenv("NO_COLOR").empty()) return false;
  if (env.Getenv("TERM") == "dumb") return false;
  return env.stdout_is_terminal;
}

FdOutput& StandardOutput() {
  // Never destroyed, so the destructor's drain does not run at exit: buffered output needs a flush
  // or Finish().
  static auto* out = new FdOutput(STDOUT_FILENO);
  return *out;
}

namespace {

// A field of the account entry of this process's user; nullopt when there is none or it is empty.
std::optional<std::string> accountField(char* passwd::*field) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->*field == nullptr || (found->*field)[0] == '\0') {
    return std::nullopt;
  }
  // Copied, because the entry's strings lie in `buffer`, which ends with this call.
  return std::string(found->*field);
}

}  // namespace

std::map<std::string, std::string, std::less<>> TakeCredentialVariables() {
  std::map<std::string, std::string, std::less<>> taken;
  for (std::string_view name : kCredentialVariables) {
    std::string key(name);
    if (const char* value = std::getenv(key.c_str()); value != nullptr) {
      // The value is copied before unsetenv, which may invalidate the pointer. A variable set to
      // nothing is taken too.
      taken.emplace(key, value);
      unsetenv(key.c_str());
    }
  }
  return taken;
}

Env& SystemEnv() {
  static Env* env = [] {
    auto* e = new Env();
    auto credentials = std::make_shared<const std::map<std::string, std::string, std::less<>>>(
        TakeCredentialVariables());
    e->in = &std::cin;
    e->out = &StandardOutput();
    // A question is on the screen before its answer is read.
    std::cin.tie(&StandardOutput());
    e->err = &std::cerr;
    e->stdin_is_terminal = isatty(STDIN_FILENO) == 1;
    e->stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
    e->stderr_is_terminal = isatty(STDERR_FILENO) == 1;
    e->in_fd = e->stdin_is_terminal ? STDIN_FILENO : -1;
    // The callback shares ownership of the credentials, so copies of this Env keep answering for
    // them.
    e->lookup_env = [credentials](const std::string& name) -> std::optional<std::string> {
      if (auto found = credentials->find(name); found != credentials->end()) return found->second;
      const char* value = std::getenv(name.c_str());
      if (value == nullptr) return std::nullopt;
      return std::string(value);
    };
    e->account_home = [] { return accountField(&passwd::pw_dir); };
    e->account_name = [] { return accountField(&passwd::pw_name); };
    e->working_dir = []() -> Result<std::filesystem::path> {
      std::error_code ec;
      auto path = std::filesystem::current_path(ec);
      if (ec) return Fail(ec.message());
      return path;
    };
    e->now = [] { return std::chrono::system_clock::now(); };
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    e->random = [engine] { return (*engine)(); };
    // Must come after lookup_env and stdout_is_terminal are set, since ColorWanted reads both.
    e->color = ColorWanted(*e);
    return e;
  }();
  return *env;
}

}  // namespace orvctl::base
