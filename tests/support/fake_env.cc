/*
 * Points a base::Env at the streams and fields of the object that owns it; the lambdas read the
 * fields when called, so a test can change `vars`, `cwd` or `now` later.
 */
#include "tests/support/fake_env.h"

namespace orvctl::testing {

namespace fs = std::filesystem;

ScriptedEnv::ScriptedEnv(fs::path working_dir, std::map<std::string, std::string> variables,
                         std::string input)
    : in(std::move(input)), vars(std::move(variables)), cwd(std::move(working_dir)) {
  env.in = &in;
  env.out = &out;
  env.err = &err;
  env.color = false;
  env.lookup_env = [this](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  env.working_dir = [this]() -> Result<fs::path> { return cwd; };
  env.now = [this] { return now; };
  env.random = [this] {
    // With values {5, 7} the draws are 5, 7, 5; the list must not be empty.
    std::uint64_t value = random_values[random_next % random_values.size()];
    ++random_next;
    return value;
  };
}

}  // namespace orvctl::testing
