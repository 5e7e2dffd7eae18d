#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::source {

// How a remote with several URLs is settled.
struct URLChoice {
  std::string_view chosen;  // the URL to take, given by the user beforehand; "" to ask
  std::string_view hint;    // how to give it beforehand, named when nobody can answer; "" for none
};

// The URL of the remote `remote` ("origin" when empty) of the working copy that contains the
// current directory. With several URLs, `choice.chosen` when the remote has that URL, else the
// user chooses one on the terminal. Fails with "failed to get current directory: ...", "failed
// to get git root: ...", "failed to get remote <name>: ...", "remote <name> has no URLs
// configured", "remote <name> has no URL <url>" or the choice's error.
Result<std::string> ParseGitConfig(const base::Env& env, std::string_view remote,
                                   URLChoice choice = {});

// Lists `urls` as "Multiple remote URLs found for <remote>:" and asks for a number from 1. Fails
// with "failed to read user input: ..." (naming `hint` when input has ended where nobody can
// answer) or "invalid selection: <n>".
Result<std::string> getGitURLByUserChoice(const base::Env& env, std::string_view remote,
                                          const std::vector<std::string>& urls,
                                          std::string_view hint = {});

}  // namespace orvctl::source
