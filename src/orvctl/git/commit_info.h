#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::git {

// What is shown and sent of the commit that HEAD names.
struct CommitInfo {
  std::string text;     // "commit <hash>\nAuthor: ...\nDate:   ...\n\n<indented message>\n"
  std::string message;  // the full message as stored
  std::string hash;     // 40 lower-case hex digits
};

// The author time as "Tue Mar 04 09:15:00 2025 +0100", in the zone `offset_minutes` east of UTC.
std::string FormatCommitTime(std::int64_t seconds, int offset_minutes);

// The display text of a commit from its parts (the message gets four spaces before each
// non-empty line).
std::string FormatCommitText(std::string_view hash, std::string_view author_name,
                             std::string_view author_email, std::string_view time,
                             std::string_view message);

// The commit HEAD names, read from a clean working copy around `start`. Fails with the errors of
// getCleanRepo, "failed to get head hash: <cause>" or "failed to get commit: <cause>".
Result<CommitInfo> getCommitInfo(const base::Env& env, const std::filesystem::path& start);

}  // namespace orvctl::git
