#include "orvctl/git/clean.h"

#include "orvctl/git/libgit2.h"

namespace orvctl::git {

Result<Repository> getCleanRepo(const base::Env& env, const std::filesystem::path& start) {
  auto root = GetGitRoot(env, start);
  if (!root) return FailWrap("failed to get git root", root.error());
  git_status_options options = GIT_STATUS_OPTIONS_INIT;
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  // Untracked files count, ignored ones do not: ignored entries are simply not asked for.
  options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED;
  git_status_list* raw_list = nullptr;
  int code = git_status_list_new(&raw_list, root->repo.get(), &options);
  if (code < 0) return FailWrap("failed to get worktree status", LastGitError(code));
  StatusListPtr list(raw_list);
  size_t count = git_status_list_entrycount(list.get());
  for (size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(list.get(), i);
    if (entry != nullptr && entry->status != GIT_STATUS_CURRENT &&
        (entry->status & GIT_STATUS_IGNORED) == 0) {
      return Fail("please commit or stash your changes before synchronizing");
    }
  }
  return std::move(root->repo);
}

}  // namespace orvctl::git
