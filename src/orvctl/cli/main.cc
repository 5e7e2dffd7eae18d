#include "orvctl/cli/main.h"

#include "orvctl/base/env.h"
#include "orvctl/cli/banner.h"

namespace orvctl::cli {

int Main(int, char**) {
  auto& env = base::SystemEnv();
  PrintBanner(env);
  return 0;
}

}  // namespace orvctl::cli
