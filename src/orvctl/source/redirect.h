#pragma once

#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::source {

// Prints the link that completes an integration (the GitHub App's installation page for a
// canonical source beginning with "github", else the documentation page about integration
// sources), in blue and without a line end after it, then opens it with openBrowser.
Status RedirectUser(const base::Env& env, std::string_view canonical_source);

// Starts "xdg-open <link>" in the background with its standard streams on /dev/null, without
// waiting for it and without leaving a zombie. Fails when the program cannot be started.
Status openBrowser(std::string_view link);

}  // namespace orvctl::source
