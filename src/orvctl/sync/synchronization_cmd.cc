#include "orvctl/sync/synchronization_cmd.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/commit_info.h"
#include "orvctl/git/pushed.h"
#include "orvctl/service/authorization.h"
#include "orvctl/sync/synchronization.h"
#include "orvctl/workspace/initialized.h"

namespace orvctl::sync {

Status SynchronizationCmd::BeforeResolve(const base::Env& env) const {
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  return workspace::checkIfDirectoryIsInitialized(env, *cwd);
}

Status SynchronizationCmd::Run(const base::Env& env, bool verbose) const {
  auto token = service::GetAuthorizationToken(env, base::Deadline::None());
  if (!token) return Fail(token.error());
  auto commit = git::getCommitInfo(env, path);
  if (!commit) return Fail(commit.error());
  // The commit's author and message come from the repository: controls are shown, not obeyed.
  base::PrintColored(env, base::Color::kGreen, base::ShowControls(commit->text));
  if (!yes) {
    *env.out << "Do you want to synchronize this commit? (y/N):";
    env.out->flush();
    auto answer = base::ReadWord(env);
    if (!answer) {
      // A confirmation is never taken from nobody; the flag gives it.
      if (base::IsEndOfInput(answer.error()) && base::NobodyAnswers(env)) {
        return FailWrap(
            "failed to read user input",
            base::NoAnswer(env, "Do you want to synchronize this commit?", "confirm with --yes"));
      }
      return FailWrap("failed to read user input", answer.error());
    }
    if (!base::IsYes(*answer)) {
      *env.out << "Synchronization cancelled\n";
      env.out->flush();
      return Ok();
    }
  }
  if (!force) {
    auto pushed = git::isCommitPushedToRemote(env, path, commit->hash);
    if (!pushed) return FailWrap("failed to check if remote is up-to-date", pushed.error());
    if (!*pushed) return Fail(fmt::format("commit {} is not pushed to remote", commit->hash));
  }
  if (auto done = Synchronization(env, verbose, remote, remote_url, path, commit->message, *token,
                                  commit->hash);
      !done) {
    return FailWrap("failed to synchronize", done.error());
  }
  return Ok();
}

}  // namespace orvctl::sync
