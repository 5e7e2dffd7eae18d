#include "orvctl/workspace/storage_config.h"

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/repository.h"
#include "orvctl/workspace/layout.h"
#include "orvctl/workspace/names.h"
#include "orvctl/workspace/templates.h"

namespace orvctl::workspace {

namespace fs = std::filesystem;

Result<fs::path> CreateStorageConfiguration(const base::Env& env, std::string_view name) {
  // The name is one directory below storage/ and a value in the document: an empty name, "." or
  // ".." or a separator would write the file somewhere else, possibly outside the workspace, and
  // a line break would add keys to the document.
  if (name.empty() || name == "." || name == "..") {
    return Fail(fmt::format("invalid storage name {}", base::Quote(name)));
  }
  if (auto fault = nameFault(name)) {
    return Fail(fmt::format("invalid storage name {}: {}", base::Quote(name), *fault));
  }
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  auto root = git::GetGitRoot(env, *cwd);
  if (!root) return Fail(root.error());
  // The repository decides what lies below its root: no link there is followed, so the file
  // cannot be written outside the workspace.
  fs::path dir = root->root / kWorkspaceDir / StorageFolder(name);
  if (auto s = base::MakeDirectoriesBelow(root->root, dir); !s) {
    return FailWrap("failed to create directory", s.error());
  }
  fs::path file = dir / kStorageFile;
  // Quoted only where the name would not read back as itself ("2024", "true", "fw #2").
  std::string content = fmt::format("name: {}\nuri: {}\n", YAMLValue(name),
                                    YAMLValue("orvctl://" + std::string(name)));
  if (auto s = base::WriteFileBelow(root->root, file, content); !s) {
    return FailWrap("failed to write storage configuration", s.error());
  }
  return file;
}

}  // namespace orvctl::workspace
