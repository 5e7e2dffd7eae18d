#include "orvctl/source/references.h"

#include <cstdint>
#include <type_traits>

#include <fmt/core.h>

namespace orvctl::source {

namespace {

using service::Json;

std::unexpected<Error> emptyMember(std::string_view what, std::string_view provider) {
  return Fail(fmt::format("cannot unmarshal {} into a {} reference", what, provider));
}

// Reads member `key` of `object` into `out` (text, boolean or 64-bit integer) when present and
// not null; a value of another type fails with "type must be <type>, but is <actual>". The type
// is checked before reading, so the JSON library never throws here.
template <class T>
Status readMember(const Json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  auto mismatch = [&](std::string_view want) {
    return Fail(fmt::format("type must be {}, but is {}", want, it->type_name()));
  };
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return mismatch("string");
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return mismatch("boolean");
  } else {
    static_assert(std::is_same_v<T, std::int64_t>);
    if (!it->is_number_integer()) return mismatch("integer");
    if (it->is_number_unsigned() &&
        it->template get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return Fail(fmt::format("number {} does not fit a 64-bit integer", it->dump()));
    }
  }
  out = it->template get<T>();
  return Ok();
}

// Parses `text` as one JSON object and reads its members with `read`, which returns the first
// member that failed.
template <class T, class ReadFn>
Result<T> decodeObject(std::string_view text, ReadFn read) {
  auto parsed = service::ParseJsonDocument(text);
  if (!parsed) return Fail(parsed.error());
  if (!parsed->is_object()) {
    return Fail(fmt::format("type must be object, but is {}", parsed->type_name()));
  }
  T ref;
  if (auto status = read(*parsed, ref); !status) return Fail(status.error());
  return ref;
}

// Runs the member reads in order and keeps the first failure.
template <class... Reads>
Status firstFailure(Reads... reads) {
  Status status = Ok();
  ((status ? (status = reads()) : status), ...);
  return status;
}

}  // namespace

std::string GithubReference::CanonicalSource() const {
  return fmt::format("{}:{}/{}", "github", organization, repository);
}

std::string GitlabReference::CanonicalSource() const {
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
  if (port != 0) url = fmt::format("{}:{}", url, port);
  return url;
}

Json EncodeReference(const GithubReference& ref) {
  Json j = Json::object();
  j["organization"] = ref.organization;
  j["repository"] = ref.repository;
  j["installation"] = ref.installation;
  return j;
}

Json EncodeReference(const GitlabReference& ref) {
  Json j = Json::object();
  j["instance"] = ref.instance;
  j["organization"] = ref.organization;
  j["repository"] = ref.repository;
  j["project_id"] = ref.project_id;
  j["token"] = ref.token;
  if (ref.http) j["http"] = true;
  if (ref.port != 0) j["port"] = ref.port;
  return j;
}

Json EncodeReference(const GerritReference& ref) {
  Json j = Json::object();
  j["host"] = ref.Instance;
  j["project"] = ref.project;
  if (!ref.username.empty()) j["username"] = ref.username;
  if (!ref.password.empty()) j["password"] = ref.password;
  if (ref.http) j["http"] = true;
  if (ref.port != 0) j["port"] = ref.port;
  return j;
}

Result<GithubReference> DecodeGithubReference(std::string_view text) {
  auto ref = decodeObject<GithubReference>(text, [](const Json& j, GithubReference& r) {
    return firstFailure([&] { return readMember(j, "organization", r.organization); },
                        [&] { return readMember(j, "repository", r.repository); },
                        [&] { return readMember(j, "installation", r.installation); });
  });
  if (!ref) return ref;
  if (ref->organization.empty()) return emptyMember("string organization", "github");
  if (ref->repository.empty()) return emptyMember("string repository", "github");
  return ref;
}

Result<GitlabReference> DecodeGitlabReference(std::string_view text) {
  auto ref = decodeObject<GitlabReference>(text, [](const Json& j, GitlabReference& r) {
    return firstFailure([&] { return readMember(j, "instance", r.instance); },
                        [&] { return readMember(j, "organization", r.organization); },
                        [&] { return readMember(j, "repository", r.repository); },
                        [&] { return readMember(j, "project_id", r.project_id); },
                        [&] { return readMember(j, "token", r.token); },
                        [&] { return readMember(j, "http", r.http); },
                        [&] { return readMember(j, "port", r.port); });
  });
  if (!ref) return ref;
  if (ref->instance.empty()) return emptyMember("instance field instance", "gitlab");
  if (ref->organization.empty()) return emptyMember("organization field organization", "gitlab");
  if (ref->repository.empty()) return emptyMember("repository field repository", "gitlab");
  return ref;
}

Result<GerritReference> DecodeGerritReference(std::string_view text) {
  auto ref = decodeObject<GerritReference>(text, [](const Json& j, GerritReference& r) {
    return firstFailure([&] { return readMember(j, "host", r.Instance); },
                        [&] { return readMember(j, "project", r.project); },
                        [&] { return readMember(j, "username", r.username); },
                        [&] { return readMember(j, "password", r.password); },
                        [&] { return readMember(j, "http", r.http); },
                        [&] { return readMember(j, "port", r.port); });
  });
  if (!ref) return ref;
  if (ref->Instance.empty()) return emptyMember("string host", "gerrit");
  if (ref->project.empty()) return emptyMember("string project", "gerrit");
  return ref;
}

}  // namespace orvctl::source
