#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::source {

// The URL of the remote `remote` ("origin" when empty) of the working copy that contains the
// current directory. With several URLs the user chooses one on the terminal. Fails with "failed
// to get current directory: ...", "failed to get git root: ...", "failed to get remote <name>:
// ...", "remote <name> has no URLs configured" or the choice's error.
Result<std::string> ParseGitConfig(const base::Env& env, std::string_view remote);

// Lists `urls` as "Multiple remote URLs found for <remote>:" and asks for a number from 1. Fails
// with "failed to read user input: ..." or "invalid selection: <n>".
Result<std::string> getGitURLByUserChoice(const base::Env& env, std::string_view remote,
                                          const std::vector<std::string>& urls);

}  // namespace orvctl::source
