#include "orvctl/cli/banner.h"

#include <ostream>

#include <fmt/core.h>

namespace orvctl::cli {

std::string PrintUser(const base::Env&) { return "Not authorized"; }

std::string PrintRepo(const base::Env&) { return ""; }

void PrintBanner(const base::Env& env) {
  *env.out << fmt::format("{} {}\n\n", PrintUser(env), PrintRepo(env));
  env.out->flush();
}

}  // namespace orvctl::cli
