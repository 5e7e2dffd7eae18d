/*
 * Carries out the project calls against the service: create, read, list, change and delete. Each
 * one narrows the caller's deadline, checks or encodes its input, sends the request and returns
 * the decoded envelope, with failures wrapped in the name of the operation. Input that cannot be
 * parsed or encoded fails before the request that would carry it. The functions share no state
 * beyond the session passed in.
 */
#include "orvctl/source/projects_api.h"

#include <fmt/core.h>

#include "orvctl/base/ulid.h"
#include "orvctl/source/records.h"

namespace orvctl::source {

namespace {

using api::AuthToken;
using api::Project;
using api::Response;

// Takes a limit that is already narrowed instead of narrowing it here, so that UpdateProject can
// spend one allowance on its read and its write.
Result<Response<Project>> getProjectWithin(api::RunSession& session, const base::Deadline& limit,
                                           const AuthToken& token, std::string_view id) {
  auto ulid = base::ParseUlid(id);
  if (!ulid) return FailWrap("ID is malformed: must be an ULID", ulid.error());
  Response<Project> envelope;
  // The path gets the parsed ULID written out again, not the caller's text, so only a well-formed
  // ID can become part of the URL.
  auto done = api::HTTPRequest(session, limit, "GET", token.PublicURL("project", ulid->String()),
                               envelope, token);
  if (!done) return FailWrap("get project", done.error());
  return envelope;
}

}  // namespace

Result<Response<Project>> AddProject(api::RunSession& session, const base::Deadline& deadline,
                                     const AuthToken& token, const api::VCSReferences& references,
                                     bool is_public) {
  // Narrowed before the body is encoded, so the encoding counts against the same limit as the
  // request.
  auto limit = deadline.Narrow(base::kRequestTimeout);
  auto body =
      api::EncodeJson(PostProjectRequest{.vcs_references = references, .is_public = is_public});
  if (!body) return FailWrap("failed to marshal body", body.error());
  Response<Project> envelope;
  auto done = api::HTTPRequest(session, limit, "POST", token.UnscopedURL("project"), envelope,
                               token, *body);
  if (!done) return FailWrap("add project", done.error());
  return envelope;
}

Result<Response<Project>> GetProject(api::RunSession& session, const base::Deadline& deadline,
                                     const AuthToken& token, std::string_view id) {
  // Adds only the time limit; the ID check and the request are in getProjectWithin, shared with
  // UpdateProject.
  return getProjectWithin(session, deadline.Narrow(base::kRequestTimeout), token, id);
}

Result<Response<std::vector<Project>>> GetProjects(api::RunSession& session,
                                                   const base::Deadline& deadline,
                                                   const AuthToken& token) {
  auto limit = deadline.Narrow(base::kRequestTimeout);
  Response<std::vector<Project>> envelope;
  auto done = api::HTTPRequest(session, limit, "GET", token.PublicURL("projects"), envelope, token);
  if (!done) return FailWrap("get project", done.error());
  return envelope;
}

Result<Response<Project>> UpdateProject(api::RunSession& session, const base::Deadline& deadline,
                                        const AuthToken& token, std::string_view id,
                                        const api::VCSReferences& references, bool is_public) {
  // One limit for both requests.
  auto limit = deadline.Narrow(base::kRequestTimeout);
  // Reading first means that a malformed ID or a failed lookup ends here with nothing changed. The
  // messages nest, so a bad ID gives "update project: failed to find Project with ID <id>: ID is
  // malformed: must be an ULID: ...".
  auto found = getProjectWithin(session, limit, token, id);
  if (!found) {
    return FailWrap(fmt::format("update project: failed to find Project with ID {}", id),
                    found.error());
  }
  // Both optional members are set, so a false `is_public` is sent as false and not as null, the
  // form for an absent value.
  auto body =
      api::EncodeJson(UpdateProjectRequest{.vcs_references = references, .is_public = is_public});
  if (!body) return FailWrap("failed to marshal body", body.error());
  Response<Project> envelope;
  auto done =
      api::HTTPRequest(session, limit, "PUT", token.UnscopedURL("project", found->data.id.String()),
                       envelope, token, *body);
  if (!done) return FailWrap("update project", done.error());
  return envelope;
}

Result<Response<api::EmptyResponse>> DeleteProject(api::RunSession& session,
                                                   const base::Deadline& deadline,
                                                   const AuthToken& token, std::string_view id) {
  auto limit = deadline.Narrow(base::kRequestTimeout);
  // There is no lookup before the delete, so this parse is the only check of the ID made on this
  // side.
  auto ulid = base::ParseUlid(id);
  if (!ulid) return FailWrap("ID is malformed: must be an ULID", ulid.error());
  Response<api::EmptyResponse> envelope;
  auto done = api::HTTPRequest(session, limit, "DELETE",
                               token.UnscopedURL("project", ulid->String()), envelope, token);
  if (!done) return FailWrap("delete project", done.error());
  return envelope;
}

}  // namespace orvctl::source
