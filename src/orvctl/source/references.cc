/*
 * Converts the GitHub, GitLab and Gerrit references to and from JSON and derives their short names
 * and the Gerrit address. One field table per type drives both directions, through the shared
 * encodeObject and decodeObject. The public decoders then add what a table does not express: the
 * members that must not be empty. Keys, their order and the omit rules therefore change only in
 * the tables.
 */
#include "orvctl/source/references.h"

#include <tuple>
#include <utility>

#include <fmt/core.h>

#include "orvctl/api/json_codec.h"

namespace orvctl::source {

namespace {

using api::Field;
using api::Json;
using api::Omit;

// `what` carries the kind as well as the member: "string host" with "gerrit" reads "cannot
// unmarshal string host into a gerrit reference".
std::unexpected<Error> emptyMember(std::string_view what, std::string_view provider) {
  return Fail(fmt::format("cannot unmarshal {} into a {} reference", what, provider));
}

// Parses `text` as one JSON object and decodes it as a T through its field table.
template <class T>
Result<T> decodeObject(std::string_view text) {
  auto parsed = api::ParseJsonDocument(text);
  if (!parsed) return Fail(parsed.error());
  // Valid JSON that is not an object, such as an array, is refused here before the field table is
  // applied.
  if (!parsed->is_object()) return Fail(api::TypeMismatch("object", *parsed));
  T ref;
  if (auto status = api::DecodeValue(*parsed, ref); !status) return Fail(status.error());
  return ref;
}

// The JSON object of a reference; its members have no value that fails to encode.
template <class T>
Json encodeObject(const T& ref) {
  // Callers get plain Json and not a Result; should encoding fail after all, the reference becomes
  // an empty object.
  auto encoded = api::EncodeValue(ref);
  return encoded ? std::move(*encoded) : Json::EmptyObject(false);
}

}  // namespace

// The field tables of the reference forms, in the order their members are written.

constexpr auto recordFields(const GithubReference*) {
  // No member has an omit rule, so an installation of 0 is still written as "installation":0.
  return std::tuple{Field{"organization", &GithubReference::organization},
                    Field{"repository", &GithubReference::repository},
                    Field{"installation", &GithubReference::installation}};
}

constexpr auto recordFields(const GitlabReference*) {
  // Only http and port are left out when empty: false and 0 do not appear, while project_id is
  // written even as 0.
  return std::tuple{Field{"instance", &GitlabReference::instance},
                    Field{"organization", &GitlabReference::organization},
                    Field{"repository", &GitlabReference::repository},
                    Field{"project_id", &GitlabReference::project_id},
                    Field{"token", &GitlabReference::token},
                    Field{"http", &GitlabReference::http, Omit::kEmpty},
                    Field{"port", &GitlabReference::port, Omit::kEmpty}};
}

constexpr auto recordFields(const GerritReference*) {
  // The member is called Instance in code but "host" in JSON; renaming the key would change the
  // encoded form.
  return std::tuple{Field{"host", &GerritReference::Instance},
                    Field{"project", &GerritReference::project},
                    Field{"username", &GerritReference::username, Omit::kEmpty},
                    Field{"password", &GerritReference::password, Omit::kEmpty},
                    Field{"http", &GerritReference::http, Omit::kEmpty},
                    Field{"port", &GerritReference::port, Omit::kEmpty}};
}

std::string GithubReference::CanonicalSource() const {
  // The fixed word "github" stands in place of a host name, giving for example "github:acme/fw".
  // RedirectUser tests for this beginning to choose its link.
  return fmt::format("{}:{}/{}", "github", organization, repository);
}

std::string GitlabReference::CanonicalSource() const {
  // Uses the instance and not a fixed word, so projects of the same path on two servers keep
  // different names.
  return fmt::format("{}:{}/{}", instance, organization, repository);
}

std::string GerritReference::CanonicalSource() const {
  return fmt::format("{}:{}", Instance, project);
}

std::string GerritReference::InstanceURL() const {
  std::string scheme = http ? "http" : "https";
  std::string url = !username.empty() && !password.empty()
                        ? fmt::format("{}://{}:{}@{}", scheme, username, password, Instance)
                        : fmt::format("{}://{}", scheme, Instance);
  // Port 0 means none was given, so the URL leaves the choice to the scheme's default.
  if (port != 0) url = fmt::format("{}:{}", url, port);
  return url;
}

// One overload per type lets generic code such as withReference encode a reference without naming
// its provider.
Json EncodeReference(const GithubReference& ref) { return encodeObject(ref); }
Json EncodeReference(const GitlabReference& ref) { return encodeObject(ref); }
Json EncodeReference(const GerritReference& ref) { return encodeObject(ref); }

Result<GithubReference> DecodeGithubReference(std::string_view text) {
  auto ref = decodeObject<GithubReference>(text);
  if (!ref) return ref;
  // The checks run in order and only the first empty member is reported. Installation is not
  // checked, so 0 is accepted.
  if (ref->organization.empty()) return emptyMember("string organization", "github");
  if (ref->repository.empty()) return emptyMember("string repository", "github");
  return ref;
}

Result<GitlabReference> DecodeGitlabReference(std::string_view text) {
  auto ref = decodeObject<GitlabReference>(text);
  if (!ref) return ref;
  // Token and project_id may be empty or 0 here; only the members that locate the repository are
  // required.
  if (ref->instance.empty()) return emptyMember("instance field instance", "gitlab");
  if (ref->organization.empty()) return emptyMember("organization field organization", "gitlab");
  if (ref->repository.empty()) return emptyMember("repository field repository", "gitlab");
  return ref;
}

Result<GerritReference> DecodeGerritReference(std::string_view text) {
  auto ref = decodeObject<GerritReference>(text);
  if (!ref) return ref;
  // Username and password are not required, matching the table, which omits them when empty.
  if (ref->Instance.empty()) return emptyMember("string host", "gerrit");
  if (ref->project.empty()) return emptyMember("string project", "gerrit");
  return ref;
}

}  // namespace orvctl::source
