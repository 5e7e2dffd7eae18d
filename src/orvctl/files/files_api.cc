/*
 * Lists, fetches, uploads, updates and deletes file sets through HTTP requests made with the
 * caller's session and token. Reads use the token's public URLs and changes its unscoped ones.
 * Plain requests narrow the caller's deadline to the request timeout and uploads to the
 * longer-running upload's own timeout. Both upload calls encode their JSON body, announce the file
 * and then hand body and path to the streaming upload.
 */
#include "orvctl/files/files_api.h"

#include <optional>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/ulid.h"
#include "orvctl/files/records.h"
#include "orvctl/files/upload.h"

namespace orvctl::files {

namespace {

// Prints the line that announces an upload.
void printUploadLine(const base::Env& env, std::string_view name, const std::string& path) {
  *env.out << fmt::format("Uploading file {} from {}\n", base::Quote(name),
                          base::Quote(base::BaseName(path)));
  // Flushed so that the line is visible while the upload is still running.
  env.out->flush();
}

}  // namespace

// Only a failed request becomes a failed Result. The envelope's code and error are passed on
// without being inspected, so the caller has to look at them.
Result<FilesList> GetFilesList(api::RunSession& session, const base::Deadline& deadline,
                               const api::AuthToken& token) {
  api::Response<std::vector<Files>> envelope;
  auto done = api::HTTPRequest(session, deadline.Narrow(base::kRequestTimeout), "GET",
                               token.PublicURL("files"), envelope, token);
  if (!done) return Fail(done.error());
  return FilesList{envelope.code, std::move(envelope.error), std::move(envelope.data)};
}

// The ID is parsed first, so a malformed one fails without a request, and the URL is built from
// the parsed form, not from the caller's text.
Result<api::Response<Files>> GetFiles(api::RunSession& session, const base::Deadline& deadline,
                                      std::string_view id, const api::AuthToken& token) {
  auto ulid = base::ParseUlid(id);
  if (!ulid) return FailWrap("get files: ID is malformed: must be an ULID", ulid.error());
  api::Response<Files> envelope;
  auto done = api::HTTPRequest(session, deadline.Narrow(base::kRequestTimeout), "GET",
                               token.PublicURL("files", ulid->String()), envelope, token);
  if (!done) return Fail(done.error());
  return envelope;
}

Result<api::Response<Files>> AddFiles(api::RunSession& session, const base::Deadline& deadline,
                                      std::string_view name, const std::string& path,
                                      const api::AuthToken& token) {
  const base::Env& env = session.env();
  auto upload_deadline = deadline.Narrow(base::kFilesUploadTimeout);
  // Encoded before the upload line is printed, so a failure here leaves no announcement of an
  // upload that never starts.
  auto body = api::EncodeJson(PostFilesRequest{std::string(name)});
  if (!body) return FailWrap("failed to marshal body", body.error());
  printUploadLine(env, name, path);
  return streamUpload(session, upload_deadline, "POST", token.UnscopedURL("files"), token,
                      std::move(*body), path);
}

Result<api::Response<Files>> UpdateFiles(api::RunSession& session, const base::Deadline& deadline,
                                         std::string_view id, std::string_view new_name,
                                         const std::string& path, const api::AuthToken& token) {
  const base::Env& env = session.env();
  // The lookup and the upload both run under this deadline; GetFiles narrows it further for its
  // own request.
  auto upload_deadline = deadline.Narrow(base::kFilesUploadTimeout);
  // Looking the set up first turns away a malformed ID before anything is announced. The record
  // found also supplies the ID for the upload URL and the name shown when no new one is given.
  auto current = GetFiles(session, upload_deadline, id, token);
  if (!current) {
    return Fail(Error(fmt::format("update files: failed to find Files withfilesID {}: {}", id,
                                  current.error().message()),
                      current.error()));
  }
  auto body = api::EncodeJson(UpdateFilesRequest{std::string(new_name), std::nullopt});
  if (!body) return FailWrap("failed to marshal body", body.error());
  // Without a new name the set keeps its own, and the line names that rather than "".
  printUploadLine(env, new_name.empty() ? std::string_view(current->data.name) : new_name, path);
  return streamUpload(session, upload_deadline, "PUT",
                      token.UnscopedURL("files", current->data.id.String()), token,
                      std::move(*body), path);
}

// As in GetFiles, a malformed ID fails before any request. Request errors get a `delete files`
// prefix here, whereas GetFiles passes them on unchanged.
Result<api::Response<api::EmptyResponse>> DeleteFiles(api::RunSession& session,
                                                      const base::Deadline& deadline,
                                                      std::string_view id,
                                                      const api::AuthToken& token) {
  auto ulid = base::ParseUlid(id);
  if (!ulid) return FailWrap("delete files: ID is malformed: must be an ULID", ulid.error());
  api::Response<api::EmptyResponse> envelope;
  auto done = api::HTTPRequest(session, deadline.Narrow(base::kRequestTimeout), "DELETE",
                               token.UnscopedURL("files", ulid->String()), envelope, token);
  if (!done) return FailWrap("delete files", done.error());
  return envelope;
}

}  // namespace orvctl::files
