#pragma once

#include <string_view>

// Deployment settings, set as CMake cache entries (see the top CMakeLists.txt).
namespace orvctl::source {

// Host of the GitHub web interface, as written in format examples and the App link.
extern const std::string_view kGithubHost;
// Host of the GitLab web interface, as written in format examples.
extern const std::string_view kGitlabHost;
// Name of the service's GitHub App.
extern const std::string_view kGithubApp;
// The documentation page about integration sources.
extern const std::string_view kIntegrationSourcesDoc;

}  // namespace orvctl::source
