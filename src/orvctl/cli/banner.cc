#include "orvctl/cli/banner.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/git/credentials.h"
#include "orvctl/git/repository.h"
#include "orvctl/service/authorization.h"
#include "orvctl/service/login.h"

namespace orvctl::cli {

std::string PrintUser(const base::Env& env) {
  // The flag parser has not run yet, so the session check is never verbose. Any failure, a
  // refused refresh included, only changes the text.
  auto token = service::GetAuthorizationToken(env, base::Deadline::None());
  if (!token) return "Not authorized";
  auto user = service::Session(env, base::Deadline::None(), false, *token);
  if (!user) return "Not authorized";
  return fmt::format("Logged in as {}", base::Paint(env, base::Color::kGreen, user->email));
}

std::string PrintRepo(const base::Env& env) {
  auto cwd = env.working_dir();
  if (!cwd) return "";
  auto repo = git::CheckIfDirectoryIsGitRepository(env, *cwd);
  if (!repo) return "";
  auto head = git::HeadHash(*repo);
  if (!head) return "";
  auto remotes = git::RemoteNames(*repo);
  if (!remotes || remotes->empty()) return "";
  auto urls = git::RemoteURLs(*repo, remotes->front());
  if (!urls || urls->empty()) return "";
  // A password or token written into the URL stays off the screen.
  return fmt::format("in {}{}", base::Paint(env, base::Color::kBlue, git::RedactURL(urls->front())),
                     base::Paint(env, base::Color::kGreen, "@" + head->substr(0, 7)));
}

void PrintBanner(const base::Env& env) {
  *env.out << fmt::format("{} {}\n\n", PrintUser(env), PrintRepo(env));
  env.out->flush();
}

}  // namespace orvctl::cli
