#include "orvctl/sync/synchronization_cmd.h"

#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/commit_info.h"
#include "orvctl/git/pushed.h"
#include "orvctl/sync/synchronization.h"
#include "orvctl/workspace/initialized.h"

namespace orvctl::sync {

Status SynchronizationCmd::BeforeResolve(const base::Env& env) const {
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  return workspace::checkIfDirectoryIsInitialized(env, *cwd);
}

Status SynchronizationCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  auto token = session.Token();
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
  if (auto done =
          Synchronization(session, remote, remote_url, path, commit->message, *token, commit->hash);
      !done) {
    return FailWrap("failed to synchronize", done.error());
  }
  return Ok();
}

base::Command SynchronizationCommand(api::RunSession& session) {
  auto cmd = std::make_shared<SynchronizationCmd>();
  const base::Env& env = session.env();
  return {
      .name = "synchronization",
      .aliases = {"sync"},
      .help = "Synchronize the repository with the CI.",
      .group = "Repo Actions",
      .flags = {base::NamingPath(base::TextFlag(
                    "path", 'p', "Path to the directory to synchronize.", &cmd->path, ".orvane")),
                base::TextFlag("remote", 'r', "Remote to synchronize with.", &cmd->remote,
                               "origin"),
                base::BoolFlag("force", 'f', "Force synchronization.", &cmd->force),
                base::BoolFlag("yes", 'y', "Synchronize without asking for confirmation.",
                               &cmd->yes),
                base::TextFlag("remote-url", 'u',
                               "The URL of the remote to use when it has several (one of them).",
                               &cmd->remote_url)},
      .before_resolve = [cmd, &env] { return cmd->BeforeResolve(env); },
      .run = [cmd, &session] { return cmd->Run(session); },
  };
}

}  // namespace orvctl::sync
