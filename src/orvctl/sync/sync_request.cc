#include "orvctl/sync/sync_request.h"

#include <fmt/core.h>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/base/ulid.h"

namespace orvctl::sync {

namespace {

// Form encoding of a query value: unreserved bytes stay, a space becomes "+", every other byte
// "%XX".
std::string formEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace

std::string EncodeSyncQuery(const SyncQuery& query) {
  // Already in name order: backlink, commit_hash, commit_message.
  std::pair<std::string_view, const std::string*> members[] = {
      {"backlink", &query.backlink},
      {"commit_hash", &query.commit_hash},
      {"commit_message", &query.commit_message},
  };
  std::string out;
  for (const auto& [name, value] : members) {
    if (value->empty()) continue;
    if (!out.empty()) out += '&';
    out += fmt::format("{}={}", name, formEscape(*value));
  }
  return out;
}

Status Synchronization(api::RunSession& session, const base::Deadline& deadline,
                       std::string_view project_id, const SyncQuery& query,
                       const api::AuthToken& token, std::shared_ptr<base::BodyReader> body,
                       std::string_view content_type,
                       std::shared_ptr<base::ProgressLine> progress) {
  auto limit = deadline.Narrow(base::kUploadTimeout);
  auto id = base::ParseUlid(project_id);
  if (!id) return FailWrap("error creating request", id.error());
  std::string url = token.UnscopedURL("synchronization", id->String());
  if (std::string encoded = EncodeSyncQuery(query); !encoded.empty()) url += "?" + encoded;
  // Never dumped, and a 404 is answered like any other failure.
  api::Answer<api::EmptyResponse> answer;
  return api::Call(session, limit,
                   {.method = "POST",
                    .url = std::move(url),
                    .token = token.token,
                    .credential = api::Credential::kHeader,
                    .content_type = std::string(content_type),
                    .stream = std::move(body),
                    .dump = api::Dump::kNever,
                    .progress = std::move(progress)},
                   api::kSyncAnswer, answer);
}

}  // namespace orvctl::sync
