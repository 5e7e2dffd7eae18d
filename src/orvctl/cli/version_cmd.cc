/*
 * Prints the version on the environment's output stream and wraps that as a command for the tree.
 */
#include "orvctl/cli/version_cmd.h"

#include <ostream>

#include "orvctl/base/color.h"

namespace orvctl::cli {

const char* VersionText() { return ORVCTL_VERSION; }

Status VersionCmd::Run(const base::Env& env) const {
  *env.out << "Orvane CLI " << base::Paint(env, base::Color::kMagenta, VersionText()) << "\n";
  env.out->flush();
  return Ok();
}

// The action keeps a reference to `env`, which must outlive the command.
base::Command VersionCommand(const base::Env& env) {
  return {
      .name = "version",
      .help = "Show version information.",
      .group = "System",
      .run = [&env] { return VersionCmd().Run(env); },
  };
}

}  // namespace orvctl::cli
