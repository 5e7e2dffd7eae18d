#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "orvctl/api/records.h"
#include "orvctl/base/error.h"

namespace orvctl::source {

// The first non-preset project whose reference URL names the same source and repository as
// `source_text`, ignoring letter case, scheme, user information, port and ".git"; nullopt when
// none does. Fails with "failed to parse git information: ..." when `source_text` cannot be
// split, and with "failed to parse project URL <url>: ..." for the first non-preset project
// whose URL cannot be split, even when a later one would match.
Result<std::optional<api::Project>> CheckProjects(std::string_view source_text,
                                                  const std::vector<api::Project>& projects);

// The projects that are shown and offered: every project whose `is_preset` is false, in order.
std::vector<api::Project> ListedProjects(const std::vector<api::Project>& projects);

}  // namespace orvctl::source
