#pragma once

#include <string>
#include <string_view>

#include "orvctl/api/records.h"
#include "orvctl/base/error.h"

namespace orvctl::sync {

// The address of commit `hash` on the project's source-control host: "<url>/commit/<hash>" for
// "github", "<url>/-/commit/<hash>" for "gitlab", and for "gerrit" the URL without its last path
// element, then "/plugins/gitiles/<last element>/+/<hash>". Fails with "unsupported VCS
// provider: <provider>" for any other provider.
Result<std::string> createBacklink(const api::VCSReference& reference, std::string_view hash);

}  // namespace orvctl::sync
