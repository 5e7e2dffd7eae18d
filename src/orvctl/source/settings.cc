#include "orvctl/source/settings.h"

namespace orvctl::source {

const std::string_view kGithubHost = ORVCTL_GITHUB_HOST;
const std::string_view kGitlabHost = ORVCTL_GITLAB_HOST;
const std::string_view kGithubApp = ORVCTL_GITHUB_APP;
const std::string_view kIntegrationSourcesDoc =
    ORVCTL_DOCS_URL "/usage/1_initial_setup/index.html#integration-sources";

}  // namespace orvctl::source
