#include "orvctl/workspace/storage_config.h"

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/repository.h"

namespace orvctl::workspace {

namespace fs = std::filesystem;

Result<fs::path> CreateStorageConfiguration(const base::Env& env, std::string_view name) {
  // The name is one directory below storage/: an empty name, "." or ".." or a separator would
  // write the file somewhere else, possibly outside the workspace.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return Fail(fmt::format("invalid storage name {}", base::Quote(name)));
  }
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  auto root = git::GetGitRoot(env, *cwd);
  if (!root) return Fail(root.error());
  fs::path dir = root->root / ".orvane" / "storage" / std::string(name);
  if (auto s = base::MakeDirectories(dir); !s)
    return FailWrap("failed to create directory", s.error());
  fs::path file = dir / "storage.yaml";
  if (auto s = base::WriteFile(file, fmt::format("name: {}\nuri: orvctl://{}\n", name, name)); !s) {
    return FailWrap("failed to write storage configuration", s.error());
  }
  return file;
}

}  // namespace orvctl::workspace
