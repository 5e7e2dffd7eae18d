#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/url.h"

namespace orvctl::git {

// HTTP basic-authentication credentials for a fetch.
struct HTTPSCredentials {
  std::string username;
  std::string secret;  // access token or password; never printed
};

// The host part of an "http(s)://" URL, port included and user information left out; nullopt
// when the text is not a well-formed URL.
std::optional<std::string> URLHost(std::string_view url);

// The one redaction of URLs lives in base; callers here and above reach it under this name too.
using base::RedactURL;

// Credentials for `url`: GIT_TOKEN with a user name chosen by host, else the terminal prompts.
// nullopt when none were found, and (after printing a line) when the URL cannot be parsed.
std::optional<HTTPSCredentials> deriveHTTPSAuth(const base::Env& env, std::string_view url);

// Asks for a user name (unless `github`, which uses "token") and a secret, read without echo on
// a terminal. Both answers are trimmed and may be empty.
HTTPSCredentials promptForHTTPSAuth(const base::Env& env, std::string_view url, bool github);

}  // namespace orvctl::git
