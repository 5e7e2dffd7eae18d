#include "orvctl/git/commit_info.h"

#include <ctime>

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/git/clean.h"
#include "orvctl/git/libgit2.h"

namespace orvctl::git {

std::string FormatCommitTime(std::int64_t seconds, int offset_minutes) {
  // Names spelled out here: strftime's would follow the process locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t local = static_cast<std::time_t>(seconds + std::int64_t{offset_minutes} * 60);
  std::tm parts{};
  gmtime_r(&local, &parts);
  int offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  return fmt::format("{} {} {:02} {:02}:{:02}:{:02} {:04} {}{:02}{:02}", kDays[parts.tm_wday],
                     kMonths[parts.tm_mon], parts.tm_mday, parts.tm_hour, parts.tm_min,
                     parts.tm_sec, parts.tm_year + 1900, offset_minutes < 0 ? '-' : '+',
                     offset / 60, offset % 60);
}

std::string FormatCommitText(std::string_view hash, std::string_view author_name,
                             std::string_view author_email, std::string_view time,
                             std::string_view message) {
  std::string indented;
  auto lines = base::Split(message, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) indented += '\n';
    if (!lines[i].empty()) indented += "    " + lines[i];
  }
  std::string author = fmt::format("{} <{}>", author_name, author_email);
  return fmt::format("{} {}\nAuthor: {}\nDate:   {}\n\n{}\n", "commit", hash, author, time,
                     indented);
}

Result<CommitInfo> getCommitInfo(const base::Env& env, const std::filesystem::path& start) {
  auto repo = getCleanRepo(env, start);
  if (!repo) return Fail(repo.error());
  git_oid oid;
  int code = git_reference_name_to_id(&oid, repo->get(), "HEAD");
  if (code < 0) return FailWrap("failed to get head hash", LastGitError(code));
  std::string hash = OidToHex(oid);
  git_commit* raw_commit = nullptr;
  code = git_commit_lookup(&raw_commit, repo->get(), &oid);
  if (code < 0) return FailWrap("failed to get commit", LastGitError(code));
  CommitPtr commit(raw_commit);
  const git_signature* author = git_commit_author(commit.get());
  const char* raw_message = git_commit_message_raw(commit.get());
  std::string message = raw_message != nullptr ? raw_message : "";
  std::string text =
      FormatCommitText(hash, author->name, author->email,
                       FormatCommitTime(author->when.time, author->when.offset), message);
  return CommitInfo{std::move(text), std::move(message), std::move(hash)};
}

}  // namespace orvctl::git
