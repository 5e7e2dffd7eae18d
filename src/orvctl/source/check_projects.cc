#include "orvctl/source/check_projects.h"

#include <fmt/core.h>

#include "orvctl/base/equal_fold.h"
#include "orvctl/source/source_text.h"

namespace orvctl::source {

Result<std::optional<api::Project>> CheckProjects(std::string_view source_text,
                                                  const std::vector<api::Project>& projects) {
  auto wanted = ParseSourceAndRepository(source_text);
  if (!wanted) return FailWrap("failed to parse git information", wanted.error());
  std::string key = wanted->source + "/" + wanted->repository;
  for (const auto& project : projects) {
    if (project.is_preset) continue;
    const std::string& url = project.vcs_reference.url;
    auto split = ParseSourceAndRepository(url);
    if (!split) {
      return FailWrap(fmt::format("failed to parse project URL {}", url), split.error());
    }
    if (base::EqualFold(split->source + "/" + split->repository, key)) return project;
  }
  return std::nullopt;
}

std::vector<api::Project> ListedProjects(const std::vector<api::Project>& projects) {
  std::vector<api::Project> listed;
  for (const auto& project : projects) {
    if (!project.is_preset) listed.push_back(project);
  }
  return listed;
}

}  // namespace orvctl::source
