#include "orvctl/files/files_cmd.h"

#include "orvctl/workspace/initialized.h"

namespace orvctl::files {

Status FilesCmd::BeforeResolve(const base::Env& env) {
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  return workspace::checkIfDirectoryIsInitialized(env, *cwd);
}

Status addFilesCmd::Run(const base::Env&, bool) const {
  return Fail("the files add command is not available yet");
}

Status getFilesCmd::Run(const base::Env&, bool) const {
  return Fail("the files get command is not available yet");
}

Status updateFilesCmd::Run(const base::Env&, bool) const {
  return Fail("the files update command is not available yet");
}

Status deleteFilesCmd::Run(const base::Env&, bool) const {
  return Fail("the files delete command is not available yet");
}

}  // namespace orvctl::files
