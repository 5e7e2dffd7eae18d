#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvctl/api/records.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/source/source_text.h"

namespace orvctl::source {

// What the user gave besides the source text; each reference kind takes the settings it uses.
struct IntegrationSettings {
  std::int64_t github_installation_id = 0;
  std::string gitlab_token;
  std::string gerrit_auth;  // "username:password", or empty
  bool http = false;
  std::int64_t port = 0;
};

// A built reference: the short text naming the repository and the references object holding
// exactly one provider's reference.
struct IntegrationData {
  std::string canonical_source;
  api::VCSReferences references;
};

// The reference for `source_text`, or, when that is empty, for the URL of the remote `remote` of
// the working copy (ParseGitConfig, whose error is returned unchanged).
Result<IntegrationData> GetIntegrationData(const base::Env& env, std::string_view source_text,
                                           std::string_view remote,
                                           const IntegrationSettings& settings);

// Splits `source_text` and builds the reference of its provider: a source beginning with
// "github" is GitHub, one beginning with "gitlab" GitLab (both case-sensitive); for any other
// the user chooses between GitLab and Gerrit.
Result<IntegrationData> parseIntegrationURL(const base::Env& env, std::string_view source_text,
                                            const IntegrationSettings& settings);

// Asks "Select source type:" (1 GitLab, 2 Gerrit) and builds that reference. Fails with "failed
// to read user input: ..." or "invalid choice: <answer>. Please enter 1 or 2".
Result<IntegrationData> handleUnknownSource(const base::Env& env, const SourceAndRepository& split,
                                            const IntegrationSettings& settings);

// The GitHub reference: owner and repository split at the repository's first "/"; fails with
// "invalid format <GitHub host>:<repository>, example-format: <GitHub host>:owner/repository".
Result<IntegrationData> parseGithubURL(const SourceAndRepository& split,
                                       const IntegrationSettings& settings);

// The GitLab reference; fails first when no access token was given, then for a repository
// without "/".
Result<IntegrationData> parseGitlabURL(const SourceAndRepository& split,
                                       const IntegrationSettings& settings);

// The Gerrit reference; fails for an empty project and for authentication without ":".
Result<IntegrationData> parseGerritURL(const SourceAndRepository& split,
                                       const IntegrationSettings& settings);

}  // namespace orvctl::source
