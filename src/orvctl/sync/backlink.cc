#include "orvctl/sync/backlink.h"

#include <fmt/core.h>

namespace orvctl::sync {

namespace {

// The text after the URL's last "/", a trailing "/" being ignored.
std::string_view lastElement(std::string_view url) {
  std::string_view trimmed = url;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  auto slash = trimmed.rfind('/');
  return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

Result<std::string> createBacklink(const api::VCSReference& reference, std::string_view hash) {
  const std::string& url = reference.url;
  if (reference.provider == "github") return fmt::format("{}/commit/{}", url, hash);
  if (reference.provider == "gitlab") return fmt::format("{}/-/commit/{}", url, hash);
  if (reference.provider == "gerrit") {
    std::string_view project = lastElement(url);
    std::string_view base = url;
    // Only a URL that ends in "/<project>" loses it; one with a trailing "/" stays whole.
    std::string suffix = fmt::format("/{}", project);
    if (base.ends_with(suffix)) base.remove_suffix(suffix.size());
    return fmt::format("{}/plugins/gitiles/{}/+/{}", base, project, hash);
  }
  return Fail(fmt::format("unsupported VCS provider: {}", reference.provider));
}

}  // namespace orvctl::sync
