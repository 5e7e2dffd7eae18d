#include "orvctl/cli/banner.h"

#include <filesystem>
#include <future>
#include <ostream>
#include <system_error>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"
#include "orvctl/git/repository.h"

namespace orvctl::cli {

std::string PrintUser(api::RunSession& session) {
  // The session check is never dumped. Any failure, a refused refresh included, only changes the
  // text.
  auto user = session.CurrentUser();
  if (!user) return "Not authorized";
  const base::Env& env = session.env();
  return fmt::format("Logged in as {}",
                     base::Paint(env, base::Color::kGreen, base::ShowControls(user->email)));
}

namespace {

// Whether `dir` or one of its parents looks like a working copy or a git directory. Opening a
// repository initialises libgit2, which parses the system's whole certificate bundle; outside
// any repository that work buys nothing, and the banner runs on every start.
bool MayBeInsideRepository(const std::filesystem::path& dir) {
  std::error_code ec;
  for (auto path = dir; !path.empty(); path = path.parent_path()) {
    if (std::filesystem::exists(path / ".git", ec)) return true;
    if (std::filesystem::is_regular_file(path / "HEAD", ec) &&
        std::filesystem::is_directory(path / "objects", ec)) {
      return true;
    }
    if (path == path.root_path()) break;
  }
  return false;
}

}  // namespace

std::string PrintRepo(const base::Env& env) {
  auto cwd = env.working_dir();
  if (!cwd || !MayBeInsideRepository(*cwd)) return "";
  auto repo = git::CheckIfDirectoryIsGitRepository(env, *cwd);
  if (!repo) return "";
  auto head = git::HeadHash(*repo);
  if (!head) return "";
  auto remotes = git::RemoteNames(*repo);
  if (!remotes || remotes->empty()) return "";
  auto urls = git::RemoteURLs(*repo, remotes->front());
  if (!urls || urls->empty()) return "";
  // A password or token written into the URL, or into its query, stays off the screen.
  return fmt::format(
      "in {}{}",
      base::Paint(env, base::Color::kBlue, base::ShowControls(base::RedactURL(urls->front()))),
      base::Paint(env, base::Color::kGreen, "@" + head->substr(0, 7)));
}

void PrintBanner(api::RunSession& session) {
  const base::Env& env = session.env();
  // The repository half spends its time on the processor (libgit2's set-up parses the system's
  // certificate bundle), the user half waiting on the service: the two overlap. Without a thread
  // the halves run one after the other.
  std::future<std::string> repo;
  try {
    repo = std::async(std::launch::async, [&env] { return PrintRepo(env); });
  } catch (const std::system_error&) {
  }
  std::string user = PrintUser(session);
  std::string where = repo.valid() ? repo.get() : PrintRepo(env);
  *env.out << fmt::format("{} {}\n\n", user, where);
  env.out->flush();
}

}  // namespace orvctl::cli
