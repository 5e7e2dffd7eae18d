#include "orvctl/git/repository.h"

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/libgit2.h"

namespace orvctl::git {

namespace fs = std::filesystem;

Repository::Repository(git_repository* handle) : handle_(handle) {}

void Repository::Deleter::operator()(git_repository* repo) const { git_repository_free(repo); }

namespace {

// The absolute directory to search from: "~" expanded, made absolute against the working
// directory, then the nearest existing ancestor, and a file's own directory.
Result<fs::path> searchStart(const base::Env& env, const fs::path& start) {
  std::string text = start.string();
  fs::path path;
  if (base::IsHomePath(text)) {
    std::string home = env.Getenv("HOME");
    if (home.empty()) return Fail("$HOME is not defined");
    path = base::ExpandHome(home, text);
  } else {
    path = start;
  }
  if (path.is_relative()) {
    if (!env.working_dir) return Fail("the working directory is unknown");
    auto cwd = env.working_dir();
    if (!cwd) return Fail(cwd.error());
    path = *cwd / path;
  }
  path = path.lexically_normal();
  // libgit2 only searches from a directory that exists: a workspace path that was never
  // created must still find the working copy around it.
  std::error_code ec;
  while (!fs::exists(path, ec) && path.has_relative_path()) path = path.parent_path();
  if (!fs::is_directory(path, ec)) path = path.parent_path();
  return path;
}

// True when anything is configured under remote.<name>. (a remote may lack a URL).
Result<bool> remoteConfigured(git_repository* repo, std::string_view name) {
  git_config* raw_config = nullptr;
  int code = git_repository_config_snapshot(&raw_config, repo);
  if (code < 0) return Fail(LastGitError(code));
  ConfigPtr config(raw_config);
  git_config_iterator* raw_iterator = nullptr;
  code = git_config_iterator_new(&raw_iterator, config.get());
  if (code < 0) return Fail(LastGitError(code));
  ConfigIteratorPtr iterator(raw_iterator);
  std::string prefix = fmt::format("remote.{}.", name);
  git_config_entry* entry = nullptr;
  while ((code = git_config_next(&entry, iterator.get())) == 0) {
    if (std::string_view(entry->name).starts_with(prefix)) return true;
  }
  if (code != GIT_ITEROVER) return Fail(LastGitError(code));
  return false;
}

}  // namespace

Result<Repository> CheckIfDirectoryIsGitRepository(const base::Env& env, const fs::path& start) {
  EnsureLibgit2();
  auto dir = searchStart(env, start);
  if (!dir) return FailWrap("failed to detect git repository", dir.error());
  git_repository* handle = nullptr;
  // Cross file-system boundaries: the search goes on up to the root, as git itself is usually
  // configured to.
  int code = git_repository_open_ext(&handle, dir->c_str(), GIT_REPOSITORY_OPEN_CROSS_FS, nullptr);
  if (code < 0) return FailWrap("failed to detect git repository", LastGitError(code));
  return Repository(handle);
}

Result<GitRoot> GetGitRoot(const base::Env& env, const fs::path& start) {
  auto repo = CheckIfDirectoryIsGitRepository(env, start);
  if (!repo) return Fail(repo.error());
  const char* workdir = git_repository_workdir(repo->get());
  if (git_repository_is_bare(repo->get()) || workdir == nullptr) {
    return FailWrap("failed to get worktree", Error("worktree not available in a bare repository"));
  }
  fs::path root(workdir);
  // libgit2 ends the working directory with a separator; the root is used without one.
  if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
  return GitRoot{std::move(*repo), std::move(root)};
}

Result<std::string> HeadHash(const Repository& repo) {
  git_oid oid;
  int code = git_reference_name_to_id(&oid, repo.get(), "HEAD");
  if (code < 0) return Fail(LastGitError(code));
  return OidToHex(oid);
}

Result<std::vector<std::string>> RemoteNames(const Repository& repo) {
  git_strarray names{};
  int code = git_remote_list(&names, repo.get());
  if (code < 0) return Fail(LastGitError(code));
  std::vector<std::string> result(names.strings, names.strings + names.count);
  git_strarray_dispose(&names);
  return result;
}

Result<bool> RemoteConfigured(const Repository& repo, std::string_view name) {
  return remoteConfigured(repo.get(), name);
}

Result<std::vector<std::string>> RemoteURLs(const Repository& repo, std::string_view remote) {
  auto configured = remoteConfigured(repo.get(), remote);
  if (!configured) return Fail(configured.error());
  if (!*configured) return Fail(fmt::format("remote '{}' does not exist", remote));
  git_config* raw_config = nullptr;
  int code = git_repository_config_snapshot(&raw_config, repo.get());
  if (code < 0) return Fail(LastGitError(code));
  ConfigPtr config(raw_config);
  // The url key is a multivar: git_remote_url would only give one of its values.
  git_config_iterator* raw_iterator = nullptr;
  std::string key = fmt::format("remote.{}.url", remote);
  code = git_config_multivar_iterator_new(&raw_iterator, config.get(), key.c_str(), nullptr);
  if (code < 0) return Fail(LastGitError(code));
  ConfigIteratorPtr iterator(raw_iterator);
  std::vector<std::string> urls;
  git_config_entry* entry = nullptr;
  while ((code = git_config_next(&entry, iterator.get())) == 0) urls.emplace_back(entry->value);
  if (code != GIT_ITEROVER) return Fail(LastGitError(code));
  return urls;
}

}  // namespace orvctl::git
