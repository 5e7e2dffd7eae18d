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

}  // namespace orvctl::cli
