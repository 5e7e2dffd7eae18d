#include "orvctl/files/files_api.h"

#include <optional>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/ulid.h"
#include "orvctl/files/upload.h"

namespace orvctl::files {

namespace {

// Prints the line that announces an upload.
void printUploadLine(const base::Env& env, std::string_view name, const std::string& path) {
  *env.out << fmt::format("Uploading file {} from {}\n", base::Quote(name),
                          base::Quote(base::BaseName(path)));
  env.out->flush();
}

}  // namespace

Result<FilesList> GetFilesList(const base::Env& env, const base::Deadline& deadline, bool verbose,
                               const service::AuthToken& token) {
  service::Response<std::vector<service::Files>> envelope;
  auto done = service::HTTPRequest(env, deadline.Narrow(base::kRequestTimeout), verbose, "GET",
                                   token.PublicURL("files"), envelope, token);
  if (!done) return Fail(done.error());
  return FilesList{envelope.code, std::move(envelope.error), std::move(envelope.data)};
}

Result<service::Response<service::Files>> GetFiles(const base::Env& env,
                                                   const base::Deadline& deadline, bool verbose,
                                                   std::string_view id,
                                                   const service::AuthToken& token) {
  auto ulid = base::ParseUlid(id);
  if (!ulid) return FailWrap("get files: ID is malformed: must be an ULID", ulid.error());
  service::Response<service::Files> envelope;
  auto done = service::HTTPRequest(env, deadline.Narrow(base::kRequestTimeout), verbose, "GET",
                                   token.PublicURL(fmt::format("files/{}", ulid->String())),
                                   envelope, token);
  if (!done) return Fail(done.error());
  return envelope;
}

Result<service::Response<service::Files>> AddFiles(const base::Env& env,
                                                   const base::Deadline& deadline, bool verbose,
                                                   std::string_view name, const std::string& path,
                                                   const service::AuthToken& token) {
  auto upload_deadline = deadline.Narrow(base::kFilesUploadTimeout);
  auto body = service::EncodeJson(service::PostFilesRequest{std::string(name)});
  if (!body) return FailWrap("failed to marshal body", body.error());
  printUploadLine(env, name, path);
  return streamUpload(env, upload_deadline, verbose, "POST", token.UnscopedURL("files"), token,
                      std::move(*body), path);
}

Result<service::Response<service::Files>> UpdateFiles(
    const base::Env& env, const base::Deadline& deadline, bool verbose, std::string_view id,
    std::string_view new_name, const std::string& path, const service::AuthToken& token) {
  auto upload_deadline = deadline.Narrow(base::kFilesUploadTimeout);
  auto current = GetFiles(env, upload_deadline, verbose, id, token);
  if (!current) {
    return Fail(Error(fmt::format("update files: failed to find Files withfilesID {}: {}", id,
                                  current.error().message()),
                      current.error()));
  }
  auto body = service::EncodeJson(service::UpdateFilesRequest{std::string(new_name), std::nullopt});
  if (!body) return FailWrap("failed to marshal body", body.error());
  // Without a new name the set keeps its own, and the line names that rather than "".
  printUploadLine(env, new_name.empty() ? std::string_view(current->data.name) : new_name, path);
  return streamUpload(env, upload_deadline, verbose, "PUT",
                      token.UnscopedURL(fmt::format("files/{}", current->data.id.String())), token,
                      std::move(*body), path);
}

Result<service::Response<service::EmptyResponse>> DeleteFiles(const base::Env& env,
                                                              const base::Deadline& deadline,
                                                              bool verbose, std::string_view id,
                                                              const service::AuthToken& token) {
  auto ulid = base::ParseUlid(id);
  if (!ulid) return FailWrap("delete files: ID is malformed: must be an ULID", ulid.error());
  service::Response<service::EmptyResponse> envelope;
  auto done = service::HTTPRequest(env, deadline.Narrow(base::kRequestTimeout), verbose, "DELETE",
                                   token.UnscopedURL(fmt::format("files/{}", ulid->String())),
                                   envelope, token);
  if (!done) return FailWrap("delete files", done.error());
  return envelope;
}

}  // namespace orvctl::files
