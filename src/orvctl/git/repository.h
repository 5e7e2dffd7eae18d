#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

struct git_repository;

namespace orvctl::git {

// An opened git repository (libgit2 handle owned here).
class Repository {
 public:
  explicit Repository(git_repository* handle);
  git_repository* get() const { return handle_.get(); }

 private:
  struct Deleter {
    void operator()(git_repository* repo) const;
  };
  std::unique_ptr<git_repository, Deleter> handle_;
};

struct GitRoot {
  Repository repo;
  std::filesystem::path root;  // absolute path of the working tree's top directory
};

// Opens the repository containing `start` (searching parents; "~" is the home directory; `start`
// need not exist). Fails with "failed to detect git repository: <cause>".
Result<Repository> CheckIfDirectoryIsGitRepository(const base::Env& env,
                                                   const std::filesystem::path& start);

// The repository and its working-tree root. Fails for a bare repository with
// "failed to get worktree: <cause>".
Result<GitRoot> GetGitRoot(const base::Env& env, const std::filesystem::path& start);

// The commit HEAD names, as 40 lower-case hex digits; fails when HEAD cannot be resolved (for
// instance in a repository without commits).
Result<std::string> HeadHash(const Repository& repo);

// The names of the configured remotes, in libgit2's order; fails when the configuration
// cannot be read.
Result<std::vector<std::string>> RemoteNames(const Repository& repo);

// Whether anything is configured under remote.<name>. (a remote may lack a URL); fails when the
// configuration cannot be read.
Result<bool> RemoteConfigured(const Repository& repo, std::string_view name);

// Every URL configured for `remote` (all remote.<name>.url entries), in configuration order;
// empty when the remote has none. Fails with "remote '<name>' does not exist" when nothing is
// configured for that remote, or when the configuration cannot be read.
Result<std::vector<std::string>> RemoteURLs(const Repository& repo, std::string_view remote);

}  // namespace orvctl::git
