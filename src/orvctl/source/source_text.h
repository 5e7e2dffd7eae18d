#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::source {

// The two halves of a text naming a repository: the host (or the provider word of the short
// form) without its port, and the path after it without ".git".
struct SourceAndRepository {
  std::string source;
  std::string repository;
};

// `text` without a leading "git@", "https://", "http://" or "ssh://" (each removed in that order
// when the text begins with it at that moment), without a trailing ".git", and without
// everything up to the first "@" that is left (user information, any password in it).
std::string trimGitRemoteURL(std::string_view text);

// `text` without a trailing ":" and port number; unchanged unless what follows the last ":" is
// one or more decimal digits and nothing else.
std::string removePortFromSource(std::string_view text);

// Splits an HTTPS/HTTP/SSH URL, the scp-like form or the short form "provider:path". Fails with
// "invalid format <trimmed text>, example-format: <GitHub host>:owner/repository".
Result<SourceAndRepository> ParseSourceAndRepository(std::string_view text);

}  // namespace orvctl::source
