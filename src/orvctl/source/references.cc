#include "orvctl/source/references.h"

#include <fmt/core.h>

namespace orvctl::source {

namespace {

using service::Json;

std::unexpected<Error> emptyMember(std::string_view what, std::string_view provider) {
  return Fail(fmt::format("cannot unmarshal {} into a {} reference", what, provider));
}

// Parses `text` as one JSON object and hands it to `read`, which fills the record's members;
// the reader's messages come back as errors.
template <class T, class ReadFn>
Result<T> decodeObject(std::string_view text, ReadFn read) {
  auto parsed = service::ParseJsonDocument(text);
  if (!parsed) return Fail(parsed.error());
  T ref;
  try {
    service::ExpectObject(*parsed);
    read(*parsed, ref);
  } catch (const std::exception& e) {
    return Fail(service::JsonErrorMessage(e));
  }
  return ref;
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
  service::WriteField(j, "organization", ref.organization);
  service::WriteField(j, "repository", ref.repository);
  service::WriteField(j, "installation", ref.installation);
  return j;
}

Json EncodeReference(const GitlabReference& ref) {
  Json j = Json::object();
  service::WriteField(j, "instance", ref.instance);
  service::WriteField(j, "organization", ref.organization);
  service::WriteField(j, "repository", ref.repository);
  service::WriteField(j, "project_id", ref.project_id);
  service::WriteField(j, "token", ref.token);
  service::WriteFieldOmitEmpty(j, "http", ref.http);
  service::WriteFieldOmitEmpty(j, "port", ref.port);
  return j;
}

Json EncodeReference(const GerritReference& ref) {
  Json j = Json::object();
  service::WriteField(j, "host", ref.Instance);
  service::WriteField(j, "project", ref.project);
  service::WriteFieldOmitEmpty(j, "username", ref.username);
  service::WriteFieldOmitEmpty(j, "password", ref.password);
  service::WriteFieldOmitEmpty(j, "http", ref.http);
  service::WriteFieldOmitEmpty(j, "port", ref.port);
  return j;
}

Result<GithubReference> DecodeGithubReference(std::string_view text) {
  auto ref = decodeObject<GithubReference>(text, [](const Json& j, GithubReference& r) {
    service::ReadField(j, "organization", r.organization);
    service::ReadField(j, "repository", r.repository);
    service::ReadField(j, "installation", r.installation);
  });
  if (!ref) return ref;
  if (ref->organization.empty()) return emptyMember("string organization", "github");
  if (ref->repository.empty()) return emptyMember("string repository", "github");
  return ref;
}

Result<GitlabReference> DecodeGitlabReference(std::string_view text) {
  auto ref = decodeObject<GitlabReference>(text, [](const Json& j, GitlabReference& r) {
    service::ReadField(j, "instance", r.instance);
    service::ReadField(j, "organization", r.organization);
    service::ReadField(j, "repository", r.repository);
    service::ReadField(j, "project_id", r.project_id);
    service::ReadField(j, "token", r.token);
    service::ReadField(j, "http", r.http);
    service::ReadField(j, "port", r.port);
  });
  if (!ref) return ref;
  if (ref->instance.empty()) return emptyMember("instance field instance", "gitlab");
  if (ref->organization.empty()) return emptyMember("organization field organization", "gitlab");
  if (ref->repository.empty()) return emptyMember("repository field repository", "gitlab");
  return ref;
}

Result<GerritReference> DecodeGerritReference(std::string_view text) {
  auto ref = decodeObject<GerritReference>(text, [](const Json& j, GerritReference& r) {
    service::ReadField(j, "host", r.Instance);
    service::ReadField(j, "project", r.project);
    service::ReadField(j, "username", r.username);
    service::ReadField(j, "password", r.password);
    service::ReadField(j, "http", r.http);
    service::ReadField(j, "port", r.port);
  });
  if (!ref) return ref;
  if (ref->Instance.empty()) return emptyMember("string host", "gerrit");
  if (ref->project.empty()) return emptyMember("string project", "gerrit");
  return ref;
}

}  // namespace orvctl::source
