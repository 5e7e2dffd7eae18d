#include "orvctl/jobs/post_job.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <fmt/core.h>
#include <sys/stat.h>

#include "orvctl/base/files.h"
#include "orvctl/jobs/binary_file.h"
#include "orvctl/service/json.h"
#include "orvctl/service/multipart.h"
#include "orvctl/service/records.h"
#include "orvctl/service/stream_request.h"
#include "orvctl/service/upload_progress.h"

namespace orvctl::jobs {

namespace {

// Only a path where nothing exists is taken for a value the service resolves itself (a URI);
// any other trouble with the path shows when it is opened.
bool namesNothing(const std::string& value) {
  struct stat info {};
  return stat(value.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

Result<Binaries> postBinariesToServer(const base::Env& env, const base::Deadline& deadline,
                                      bool verbose, const Binaries& binaries,
                                      const service::AuthToken& token,
                                      const base::Ulid& workflow_id) {
  base::Deadline upload_deadline = deadline.Narrow(base::kUploadTimeout);
  auto writer = std::make_shared<service::MultipartWriter>(env);
  Binaries result;
  // Every file is opened before anything is sent, so that a bad path fails the upload early.
  for (const auto& [key, value] : binaries) {
    if (namesNothing(value)) {
      result[key] = value;
      continue;
    }
    auto file = BinaryFile::Open(value);
    if (!file) return Fail(file.error());
    writer->AddFile(key, base::BaseName(value), *file, static_cast<std::int64_t>((*file)->size()));
  }

  auto response = service::SendStream(env, upload_deadline, verbose, token,
                                      {.url = token.UnscopedURL("binaries", workflow_id.String()),
                                       .content_type = writer->FormDataContentType(),
                                       .body = writer,
                                       .length = writer->Length(),
                                       .dump_outline = writer.get(),
                                       .progress = service::ProgressOnTerminal(env)});
  if (!response) return Fail(response.error());
  service::Response<Binaries> envelope;
  if (auto decoded = service::DecodeEnvelope(response->body, envelope); !decoded) {
    return Fail(decoded.error());
  }
  // An answer that says the upload failed ends the request here: the job would run without its
  // binaries. Any other answer is taken as it comes, whatever its code.
  if (response->status >= 400 || envelope.code >= 400) {
    auto refused = service::checkStatusCode(envelope.code >= 400 ? envelope.code : response->status,
                                            envelope.error);
    return Fail(service::UnauthorizedAware(response->status, refused.error()));
  }
  for (auto& [key, value] : envelope.data) result[key] = std::move(value);
  return result;
}

Result<PostJobAnswer> PostJob(const base::Env& env, const base::Deadline& deadline, bool verbose,
                              std::string_view workflow_id, const Binaries& binaries,
                              std::string_view test_ids, const service::AuthToken& token,
                              std::string_view info) {
  base::Deadline job_deadline = deadline.Narrow(base::kUploadTimeout);
  auto id = base::ParseUlid(workflow_id);
  if (!id) return FailWrap("token is malformed: must be an ULID", id.error());
  auto uploaded = postBinariesToServer(env, job_deadline, verbose, binaries, token, *id);
  if (!uploaded) return FailWrap("failed to copy local file to Orvane", uploaded.error());

  service::PostJobRequestRequest body{.workflow_id = std::string(workflow_id),
                                      .binaries = *uploaded,
                                      .test_ids = std::string(test_ids)};
  if (!info.empty()) {
    auto meta = service::ParseJsonDocument(info);
    if (!meta) return FailWrap("failed to marshal info to JSON", meta.error());
    body.info = service::Json::EmptyObject(false);
    body.info.members().emplace_back("meta", std::move(*meta));
  }
  auto text = service::EncodeJson(body);
  if (!text) return Fail(text.error());

  service::Response<service::EmptyResponse> envelope;
  auto status =
      service::HTTPRequest(env, job_deadline.Narrow(base::kRequestTimeout), verbose, "POST",
                           token.UnscopedURL("job"), envelope, token, std::move(*text));
  if (!status) return Fail(status.error());
  return PostJobAnswer{
      .code = envelope.code, .error = envelope.error, .binaries = std::move(*uploaded)};
}

}  // namespace orvctl::jobs
