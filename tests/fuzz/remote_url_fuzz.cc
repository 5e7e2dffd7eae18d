// Remote URLs as a working copy or a user gives them: the split into source and repository, the
// three reference kinds built from it and read back, and the redacted form shown to users.
// Besides crashes, it checks that a reference reads back as it was written and that redaction
// never lets a password through.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvctl/api/json.h"
#include "orvctl/base/url.h"
#include "orvctl/base/utf8.h"
#include "orvctl/source/integration_data.h"
#include "orvctl/source/references.h"
#include "orvctl/source/source_text.h"

namespace {

using namespace orvctl;

bool Utf8(std::string_view text) { return base::ValidUtf8Length(text) == text.size(); }

// A written reference reads back as it was written, or, where the grammar let a required member
// be empty (as "github:/repo" does), is refused for that member and nothing else.
template <class Decode>
void CheckReadsBack(const std::string& text, Decode decode) {
  auto back = decode(text);
  bool ok = back ? api::DumpJson(source::EncodeReference(*back)) == text
                 : back.error().message().starts_with("cannot unmarshal ");
  if (!ok) std::abort();
}

void CheckRoundTrip(const source::IntegrationData& data) {
  for (const auto& [provider, json] : data.references) {
    std::string text = api::DumpJson(json);
    if (provider == "github") CheckReadsBack(text, source::DecodeGithubReference);
    if (provider == "gitlab") CheckReadsBack(text, source::DecodeGitlabReference);
    if (provider == "gerrit") CheckReadsBack(text, source::DecodeGerritReference);
  }
}

// The user information of a redacted URL holds no password (none at all for http and https),
// and redacting again changes nothing.
void CheckRedaction(std::string_view url) {
  std::string redacted = base::RedactURL(url);
  if (base::RedactURL(redacted) != redacted) std::abort();
  base::URLParts before = base::SplitURL(url);
  if (!base::ValidScheme(before.scheme) || !before.has_userinfo) return;
  base::URLParts after = base::SplitURL(redacted);
  std::string scheme(after.scheme);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view userinfo = after.userinfo;
  size_t colon = userinfo.find(':');
  bool hidden = scheme == "http" || scheme == "https"
                    ? userinfo == "xxxxx"
                    : colon == std::string_view::npos || userinfo.substr(colon + 1) == "xxxxx";
  if (!hidden) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)source::trimGitRemoteURL(text);
  (void)source::removePortFromSource(text);

  CheckRedaction(text);

  auto split = source::ParseSourceAndRepository(text);
  if (!split) return 0;
  source::IntegrationSettings settings;
  settings.github_installation_id = 42;
  settings.gitlab_token = "glpat-token";
  settings.gerrit_auth = "user:secret";
  settings.port = 8080;
  // Readers refuse what is not UTF-8, and the writer replaces it; only valid text round-trips.
  bool round_trip = Utf8(split->source) && Utf8(split->repository);
  for (auto parse : {source::parseGithubURL, source::parseGitlabURL, source::parseGerritURL}) {
    auto built = parse(*split, settings);
    if (built && round_trip) CheckRoundTrip(*built);
  }
  return 0;
}
