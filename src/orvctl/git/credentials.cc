#include "orvctl/git/credentials.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"

namespace orvctl::git {

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Checks what a URL parser rejects in the text: control bytes and malformed percent escapes.
bool wellFormedText(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) {
      return false;
    }
  }
  return true;
}

// The parts of "scheme://authority/..."; nullopt without a well-formed scheme.
std::optional<base::URLParts> splitAuthority(std::string_view url) {
  base::URLParts parts = base::SplitURL(url);
  if (!base::ValidScheme(parts.scheme)) return std::nullopt;
  return parts;
}

}  // namespace

// Written here rather than taken from libcurl: only the host of one URL is needed, and libcurl
// stays behind the service layer.
std::optional<std::string> URLHost(std::string_view url) {
  if (!wellFormedText(url)) return std::nullopt;
  auto parts = splitAuthority(url);
  if (!parts) return std::nullopt;
  std::string_view host = parts->host;
  if (host.find(' ') != std::string_view::npos) return std::nullopt;
  std::string_view port;
  if (host.starts_with("[")) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = host.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
  } else {
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    size_t last = host.rfind(':');
    if (last != std::string_view::npos) port = host.substr(last + 1);
  }
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::string(host);
}

std::optional<HTTPSCredentials> deriveHTTPSAuth(const base::Env& env, std::string_view url) {
  auto host = URLHost(url);
  if (!host) {
    *env.out << fmt::format("Failed to parse remote URL: {}\n",
                            base::ShowControls(base::RedactURL(url)));
    env.out->flush();
    return std::nullopt;
  }
  std::string token = env.Getenv("GIT_TOKEN");
  bool github = false;
  std::string username;
  if (host->find("github") != std::string::npos) {
    github = true;
  } else if (host->find("gitlab") != std::string::npos) {
    username = env.Getenv("GITLAB_USERNAME");
  } else if (host->find("gerrit") != std::string::npos) {
    username = env.Getenv("GERRIT_USERNAME");
  }
  if (!token.empty()) {
    return HTTPSCredentials{username.empty() ? "token" : username, token};
  }
  HTTPSCredentials asked = promptForHTTPSAuth(env, url, github);
  if (asked.username.empty() || asked.secret.empty()) return std::nullopt;
  return asked;
}

HTTPSCredentials promptForHTTPSAuth(const base::Env& env, std::string_view url, bool github) {
  // The URL is shown with any password in it hidden.
  std::string shown = base::ShowControls(base::RedactURL(url));
  HTTPSCredentials credentials{"token", ""};
  if (!github) {
    credentials.username =
        std::string(base::TrimSpace(base::Ask(env, fmt::format("Enter username for {}: ", shown))));
  }
  *env.out << fmt::format("Enter token/password for {}: ", shown);
  env.out->flush();
  credentials.secret = std::string(base::TrimSpace(base::ReadSecret(env)));
  return credentials;
}

}  // namespace orvctl::git
