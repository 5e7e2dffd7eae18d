#include "orvctl/source/source_text.h"

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/source/settings.h"

namespace orvctl::source {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

std::unexpected<Error> invalidFormat(std::string_view trimmed) {
  return Fail(
      fmt::format("invalid format {}, example-format: {}:owner/repository", trimmed, kGithubHost));
}

}  // namespace

std::string trimGitRemoteURL(std::string_view text) {
  std::string_view rest = text;
  for (std::string_view prefix : {"git@", "https://", "http://", "ssh://"}) {
    if (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
  }
  if (base::EndsWith(rest, ".git")) rest.remove_suffix(4);
  if (auto at = rest.find('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return std::string(rest);
}

std::string removePortFromSource(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos || !allDigits(text.substr(colon + 1))) {
    return std::string(text);
  }
  return std::string(text.substr(0, colon));
}

Result<SourceAndRepository> ParseSourceAndRepository(std::string_view text) {
  std::string trimmed = trimGitRemoteURL(text);
  std::string_view t = trimmed;
  auto colon = t.rfind(':');
  if (colon == std::string_view::npos) {
    auto slash = t.find('/');
    if (slash == std::string_view::npos || slash + 1 == t.size()) return invalidFormat(trimmed);
    return SourceAndRepository{std::string(t.substr(0, slash)), std::string(t.substr(slash + 1))};
  }
  std::string_view rest = t.substr(colon + 1);
  size_t digits = 0;
  while (digits < rest.size() && isDigit(rest[digits])) ++digits;
  if (digits > 0 && digits < rest.size() && rest[digits] == '/') {
    // A port in an SSH URL: host:port/path.
    std::string_view repository = rest.substr(digits + 1);
    if (repository.empty()) return invalidFormat(trimmed);
    size_t slash = colon + 1 + digits;
    return SourceAndRepository{removePortFromSource(t.substr(0, slash)), std::string(repository)};
  }
  if (rest.empty()) return invalidFormat(trimmed);
  return SourceAndRepository{removePortFromSource(t.substr(0, colon)), std::string(rest)};
}

}  // namespace orvctl::source
