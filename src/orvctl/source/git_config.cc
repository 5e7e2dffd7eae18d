#include "orvctl/source/git_config.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

#include <fmt/format.h>

#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/credentials.h"
#include "orvctl/git/repository.h"

namespace orvctl::source {

Result<std::string> ParseGitConfig(const base::Env& env, std::string_view remote,
                                   URLChoice choice) {
  Result<std::filesystem::path> cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  Result<git::GitRoot> root = git::GetGitRoot(env, *cwd);
  if (!root) return FailWrap("failed to get git root", root.error());
  std::string name = remote.empty() ? std::string("origin") : std::string(remote);
  Result<std::vector<std::string>> urls = git::RemoteURLs(root->repo, name);
  if (!urls) return FailWrap(fmt::format("failed to get remote {}", name), urls.error());
  if (urls->empty()) return Fail(fmt::format("remote {} has no URLs configured", name));
  if (!choice.chosen.empty()) {
    if (std::find(urls->begin(), urls->end(), choice.chosen) == urls->end()) {
      return Fail(fmt::format("remote {} has no URL {}", name, git::RedactURL(choice.chosen)));
    }
    return std::string(choice.chosen);
  }
  if (urls->size() == 1) return urls->front();
  return getGitURLByUserChoice(env, name, *urls, choice.hint);
}

Result<std::string> getGitURLByUserChoice(const base::Env& env, std::string_view remote,
                                          const std::vector<std::string>& urls,
                                          std::string_view hint) {
  if (!env.no_questions.empty()) {
    return FailWrap("failed to read user input", base::NoAnswer(env, "Select a URL", hint));
  }
  *env.out << fmt::format("Multiple remote URLs found for {}:\n", remote);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    // A password written into a remote URL is never shown.
    *env.out << fmt::format("{}. {}\n", i + 1, base::ShowControls(git::RedactURL(urls[i])));
  }
  *env.out << "Select a URL: ";
  env.out->flush();
  Result<std::int64_t> choice = base::ReadNumber(env);
  if (!choice && !hint.empty() && base::IsEndOfInput(choice.error()) && base::NobodyAnswers(env)) {
    return FailWrap("failed to read user input", base::NoAnswer(env, "Select a URL", hint));
  }
  if (!choice) return FailWrap("failed to read user input", choice.error());
  if (*choice < 1 || *choice > static_cast<std::int64_t>(urls.size())) {
    return Fail(fmt::format("invalid selection: {}", *choice));
  }
  return urls[static_cast<std::size_t>(*choice - 1)];
}

}  // namespace orvctl::source
