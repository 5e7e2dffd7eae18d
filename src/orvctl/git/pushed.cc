#include "orvctl/git/pushed.h"

#include <string>

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/git/fetch.h"
#include "orvctl/git/libgit2.h"
#include "orvctl/git/repository.h"

namespace orvctl::git {

namespace {

bool isLowerHexHash(std::string_view hash) {
  if (hash.size() != GIT_OID_HEXSZ) return false;
  for (char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

Result<bool> isCommitPushedToRemote(const base::Env& env, const std::filesystem::path& start,
                                    std::string_view hash) {
  auto root = GetGitRoot(env, start);
  if (!root) return FailWrap("failed to get git root", root.error());
  const Repository& repo = root->repo;
  if (auto fetched = tryFetchFromRemote(env, repo); !fetched) {
    return FailWrap("failed to fetch from remote", fetched.error());
  }

  git_reference* raw_head = nullptr;
  int code = git_repository_head(&raw_head, repo.get());
  if (code < 0) return FailWrap("failed to get head", LastGitError(code));
  ReferencePtr head(raw_head);
  // A detached HEAD is named "HEAD" and looks for refs/remotes/origin/HEAD.
  std::string short_name = git_reference_name(head.get());
  if (short_name.starts_with("refs/heads/")) short_name.erase(0, 11);

  std::string remote_name = "refs/remotes/" + fmt::format("{}/{}", "origin", short_name);
  git_reference* raw_remote_ref = nullptr;
  code = git_reference_lookup(&raw_remote_ref, repo.get(), remote_name.c_str());
  if (code < 0) return FailWrap("failed to get remote reference", LastGitError(code));
  ReferencePtr remote_ref(raw_remote_ref);
  git_reference* raw_resolved = nullptr;
  code = git_reference_resolve(&raw_resolved, remote_ref.get());
  if (code < 0) return FailWrap("failed to get remote reference", LastGitError(code));
  ReferencePtr resolved(raw_resolved);
  const git_oid* tip = git_reference_target(resolved.get());

  git_commit* raw_tip_commit = nullptr;
  code = git_commit_lookup(&raw_tip_commit, repo.get(), tip);
  if (code < 0) return FailWrap("failed to get commit history", LastGitError(code));
  CommitPtr tip_commit(raw_tip_commit);

  // Only an exact 40-digit lower-case hash can equal a commit of the history.
  if (!isLowerHexHash(hash)) return false;
  if (OidToHex(*tip) == hash) return true;
  git_oid wanted;
  if (git_oid_fromstrn(&wanted, hash.data(), hash.size()) < 0) return false;
  // A commit the repository does not hold cannot lie in the remote branch's history.
  git_odb* raw_odb = nullptr;
  code = git_repository_odb(&raw_odb, repo.get());
  if (code < 0) return FailWrap("failed to get commit history", LastGitError(code));
  OdbPtr odb(raw_odb);
  if (!git_odb_exists(odb.get(), &wanted)) return false;
  // Asking the commit graph instead of walking the whole history: a commit on top of the tip is
  // answered after a few steps, where a walk from the tip would visit every commit first.
  code = git_graph_descendant_of(repo.get(), tip, &wanted);
  if (code < 0) return FailWrap("error iterating through commits", LastGitError(code));
  return code == 1;
}

}  // namespace orvctl::git
