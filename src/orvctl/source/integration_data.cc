/*
 * Turns a source text, or the URL of a git remote, into one provider's reference with its
 * canonical name. The text is split into source and repository, and the source's prefix picks the
 * provider, or the user does when the prefix settles nothing. The provider's function then checks
 * the settings it needs, fills its reference struct and has it encoded. Nothing is kept between
 * calls, and the first step that fails ends the chain with its error.
 */
#include "orvctl/source/integration_data.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/source/git_config.h"
#include "orvctl/source/references.h"
#include "orvctl/source/settings.h"

namespace orvctl::source {

namespace {

// Takes the short name and the JSON from the same reference, so the two cannot disagree.
// `provider` becomes the key in the references, and the overload of EncodeReference is chosen by
// the type of `ref`.
template <class Ref>
IntegrationData withReference(std::string_view provider, const Ref& ref) {
  IntegrationData data;
  data.canonical_source = ref.CanonicalSource();
  data.references.emplace(std::string(provider), EncodeReference(ref));
  return data;
}

}  // namespace

Result<IntegrationData> GetIntegrationData(const base::Env& env, std::string_view source_text,
                                           std::string_view remote,
                                           const IntegrationSettings& settings) {
  // A given source text wins outright: the remote is then neither read nor checked.
  if (!source_text.empty()) return parseIntegrationURL(env, source_text, settings);
  auto url = ParseGitConfig(env, remote);
  if (!url) return Fail(url.error());
  return parseIntegrationURL(env, *url, settings);
}

Result<IntegrationData> parseIntegrationURL(const base::Env& env, std::string_view source_text,
                                            const IntegrationSettings& settings) {
  auto split = ParseSourceAndRepository(source_text);
  if (!split) return Fail(split.error());
  // Only the beginning is compared, so a self-hosted "gitlab-host" needs no question, while
  // "GitHub-host" with capitals matches neither test and does lead to one.
  if (split->source.starts_with("github")) return parseGithubURL(*split, settings);
  if (split->source.starts_with("gitlab")) return parseGitlabURL(*split, settings);
  return handleUnknownSource(env, *split, settings);
}

Result<IntegrationData> handleUnknownSource(const base::Env& env, const SourceAndRepository& split,
                                            const IntegrationSettings& settings) {
  *env.out << "Select source type:\n1. GitLab\n2. Gerrit\nEnter your choice (1 or 2): ";
  // The prompt ends without a newline, so without the flush it could stay in the buffer while the
  // read below waits for an answer.
  env.out->flush();
  auto choice = base::ReadWord(env);
  if (!choice) return FailWrap("failed to read user input", choice.error());
  if (*choice == "1") return parseGitlabURL(split, settings);
  if (*choice == "2") return parseGerritURL(split, settings);
  return Fail(fmt::format("invalid choice: {}. Please enter 1 or 2", *choice));
}

Result<IntegrationData> parseGithubURL(const SourceAndRepository& split,
                                       const IntegrationSettings& settings) {
  auto slash = split.repository.find('/');
  if (slash == std::string::npos) {
    return Fail(fmt::format("invalid format {}:{}, example-format: {}:owner/repository",
                            kGithubHost, split.repository, kGithubHost));
  }
  // Only the first slash separates: "owner/repo/extra" gives organization "owner" and repository
  // "repo/extra". The http and port settings have no place in this reference and are dropped.
  GithubReference ref{.organization = split.repository.substr(0, slash),
                      .repository = split.repository.substr(slash + 1),
                      .installation = settings.github_installation_id};
  return withReference("github", ref);
}

Result<IntegrationData> parseGitlabURL(const SourceAndRepository& split,
                                       const IntegrationSettings& settings) {
  if (settings.gitlab_token.empty()) {
    return Fail(fmt::format(
        "an access token is required for {}, you can provide it with -a ACCESS_TOKEN\ngo to {} "
        "for more information",
        "gitlab", base::Quote(kIntegrationSourcesDoc)));
  }
  auto slash = split.repository.find('/');
  if (slash == std::string::npos) {
    return Fail(fmt::format("invalid format {}:{}, example-format: {}:namespace/project",
                            split.source, split.repository, kGitlabHost));
  }
  // The instance is the source as the user wrote it, which is how self-hosted servers keep their
  // host name. project_id is not set here and is written as 0.
  GitlabReference ref{.instance = split.source,
                      .organization = split.repository.substr(0, slash),
                      .repository = split.repository.substr(slash + 1),
                      .token = settings.gitlab_token,
                      .http = settings.http,
                      .port = settings.port};
  return withReference("gitlab", ref);
}

Result<IntegrationData> parseGerritURL(const SourceAndRepository& split,
                                       const IntegrationSettings& settings) {
  // Trimming comes before the empty test, so "host: " is refused like a missing project. Slashes
  // stay in the name: "platform/firmware" is one project, not an owner and a repository.
  std::string project(base::TrimSpace(split.repository));
  if (project.empty()) return Fail("invalid format, project name cannot be empty");
  GerritReference ref{
      .Instance = split.source, .project = project, .http = settings.http, .port = settings.port};
  if (!settings.gerrit_auth.empty()) {
    // The password may itself hold ":".
    auto colon = settings.gerrit_auth.find(':');
    if (colon == std::string::npos) return Fail("invalid auth format, expected username:password");
    // Split at the first colon, "me:pa:ss" gives username "me" and password "pa:ss". A lone ":"
    // passes with both parts empty, and the encoded reference then leaves both out.
    ref.username = settings.gerrit_auth.substr(0, colon);
    ref.password = settings.gerrit_auth.substr(colon + 1);
  }
  return withReference("gerrit", ref);
}

}  // namespace orvctl::source
