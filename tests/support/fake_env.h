#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orvctl/base/env.h"

namespace orvctl::testing {

// The one base::Env of the tests, on string streams: `vars` is the whole environment, `cwd` the
// working directory, `input` what standard input holds, `now` the clock (settable), and random
// draws cycle through `random_values`. Colour is off; requests go through the client of the
// api::RunSession a test makes over `env`.
struct ScriptedEnv {
  explicit ScriptedEnv(std::filesystem::path cwd = "/",
                       std::map<std::string, std::string> vars = {}, std::string input = "");
  // The streams and the lambdas in `env` point into this object.
  ScriptedEnv(const ScriptedEnv&) = delete;
  ScriptedEnv& operator=(const ScriptedEnv&) = delete;

  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  std::map<std::string, std::string> vars;
  std::filesystem::path cwd;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  std::vector<std::uint64_t> random_values{0};
  size_t random_next = 0;
  base::Env env;
};

}  // namespace orvctl::testing
