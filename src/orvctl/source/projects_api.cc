#include "orvctl/source/projects_api.h"

#include <fmt/core.h>

#include "orvctl/base/ulid.h"

namespace orvctl::source {

namespace {

using service::AuthToken;
using service::Project;
using service::Response;

Result<Response<Project>> getProjectWithin(const base::Env& env, const base::Deadline& limit,
                                           bool verbose, const AuthToken& token,
                                           std::string_view id) {
  auto ulid = base::ParseUlid(id);
  if (!ulid) return FailWrap("ID is malformed: must be an ULID", ulid.error());
  Response<Project> envelope;
  auto done = service::HTTPRequest(env, limit, verbose, "GET",
                                   token.PublicURL("project", ulid->String()), envelope, token);
  if (!done) return FailWrap("get project", done.error());
  return envelope;
}

}  // namespace

Result<Response<Project>> AddProject(const base::Env& env, const base::Deadline& deadline,
                                     bool verbose, const AuthToken& token,
                                     const service::VCSReferences& references, bool is_public) {
  auto limit = deadline.Narrow(base::kRequestTimeout);
  auto body = service::EncodeJson(
      service::PostProjectRequest{.vcs_references = references, .is_public = is_public});
  if (!body) return FailWrap("failed to marshal body", body.error());
  Response<Project> envelope;
  auto done = service::HTTPRequest(env, limit, verbose, "POST", token.UnscopedURL("project"),
                                   envelope, token, *body);
  if (!done) return FailWrap("add project", done.error());
  return envelope;
}

Result<Response<Project>> GetProject(const base::Env& env, const base::Deadline& deadline,
                                     bool verbose, const AuthToken& token, std::string_view id) {
  return getProjectWithin(env, deadline.Narrow(base::kRequestTimeout), verbose, token, id);
}

Result<Response<std::vector<Project>>> GetProjects(const base::Env& env,
                                                   const base::Deadline& deadline, bool verbose,
                                                   const AuthToken& token) {
  auto limit = deadline.Narrow(base::kRequestTimeout);
  Response<std::vector<Project>> envelope;
  auto done = service::HTTPRequest(env, limit, verbose, "GET", token.PublicURL("projects"),
                                   envelope, token);
  if (!done) return FailWrap("get project", done.error());
  return envelope;
}

Result<Response<Project>> UpdateProject(const base::Env& env, const base::Deadline& deadline,
                                        bool verbose, const AuthToken& token, std::string_view id,
                                        const service::VCSReferences& references, bool is_public) {
  // One limit for both requests.
  auto limit = deadline.Narrow(base::kRequestTimeout);
  auto found = getProjectWithin(env, limit, verbose, token, id);
  if (!found) {
    return FailWrap(fmt::format("update project: failed to find Project with ID {}", id),
                    found.error());
  }
  auto body = service::EncodeJson(
      service::UpdateProjectRequest{.vcs_references = references, .is_public = is_public});
  if (!body) return FailWrap("failed to marshal body", body.error());
  Response<Project> envelope;
  auto done = service::HTTPRequest(env, limit, verbose, "PUT",
                                   token.UnscopedURL("project", found->data.id.String()), envelope,
                                   token, *body);
  if (!done) return FailWrap("update project", done.error());
  return envelope;
}

Result<Response<service::EmptyResponse>> DeleteProject(const base::Env& env,
                                                       const base::Deadline& deadline, bool verbose,
                                                       const AuthToken& token,
                                                       std::string_view id) {
  auto limit = deadline.Narrow(base::kRequestTimeout);
  auto ulid = base::ParseUlid(id);
  if (!ulid) return FailWrap("ID is malformed: must be an ULID", ulid.error());
  Response<service::EmptyResponse> envelope;
  auto done = service::HTTPRequest(env, limit, verbose, "DELETE",
                                   token.UnscopedURL("project", ulid->String()), envelope, token);
  if (!done) return FailWrap("delete project", done.error());
  return envelope;
}

}  // namespace orvctl::source
