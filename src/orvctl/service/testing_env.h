#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "orvctl/base/env.h"
#include "orvctl/service/curl_client.h"

namespace orvctl::service {

// An Env for the tests of this folder: captured streams, colour off, a variable table instead of
// the process environment, a settable clock, counting "random" numbers and the real HTTP client.
struct TestingEnv {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  std::map<std::string, std::string> vars;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  std::uint64_t next_random = 0x0123456789abcdefULL;
  base::Env env;

  TestingEnv() {
    env.in = &in;
    env.out = &out;
    env.err = &err;
    env.color = false;
    env.lookup_env = [this](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    env.now = [this] { return now; };
    env.random = [this] { return next_random++; };
    env.http = NewCurlClient();
  }
  TestingEnv(const TestingEnv&) = delete;
  TestingEnv& operator=(const TestingEnv&) = delete;
};

}  // namespace orvctl::service
