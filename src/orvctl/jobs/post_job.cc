#include "orvctl/jobs/post_job.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <fmt/core.h>
#include <sys/stat.h>

#include "orvctl/api/json.h"
#include "orvctl/api/records.h"
#include "orvctl/base/files.h"
#include "orvctl/base/progress.h"
#include "orvctl/http/multipart.h"
#include "orvctl/jobs/binary_file.h"

namespace orvctl::jobs {

namespace {

// Only a path where nothing exists is taken for a value the service resolves itself (a URI);
// any other trouble with the path shows when it is opened.
bool namesNothing(const std::string& value) {
  struct stat info {};
  return stat(value.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

Result<Binaries> postBinariesToServer(api::RunSession& session, const base::Deadline& deadline,
                                      const Binaries& binaries, const api::AuthToken& token,
                                      const base::Ulid& workflow_id) {
  const base::Env& env = session.env();
  base::Deadline upload_deadline = deadline.Narrow(base::kUploadTimeout);
  auto writer = std::make_shared<http::MultipartWriter>(env);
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

  // An answer that says the upload failed ends the request here: the job would run without its
  // binaries. Any other answer is taken as it comes, whatever its code.
  api::Answer<Binaries> answer;
  if (auto done = api::Call(session, upload_deadline,
                            {.method = "POST",
                             .url = token.UnscopedURL("binaries", workflow_id.String()),
                             .token = token.token,
                             .credential = api::Credential::kHeader,
                             .content_type = writer->FormDataContentType(),
                             .stream = writer,
                             .length = writer->Length(),
                             .dump = api::Dump::kOutline,
                             .outline = writer.get(),
                             .progress = base::ProgressOnTerminal(env)},
                            api::kBinariesAnswer, answer);
      !done) {
    return Fail(done.error());
  }
  for (auto& [key, value] : answer.envelope.data) result[key] = std::move(value);
  return result;
}

Result<PostJobAnswer> PostJob(api::RunSession& session, const base::Deadline& deadline,
                              std::string_view workflow_id, const Binaries& binaries,
                              std::string_view test_ids, const api::AuthToken& token,
                              const api::Json& info) {
  base::Deadline job_deadline = deadline.Narrow(base::kUploadTimeout);
  auto id = base::ParseUlid(workflow_id);
  if (!id) return FailWrap("token is malformed: must be an ULID", id.error());
  auto uploaded = postBinariesToServer(session, job_deadline, binaries, token, *id);
  if (!uploaded) return FailWrap("failed to copy local file to Orvane", uploaded.error());

  api::PostJobRequestRequest body{.workflow_id = std::string(workflow_id),
                                  .binaries = std::move(*uploaded),
                                  .test_ids = std::string(test_ids)};
  if (!info.is_null()) {
    body.info = api::Json::EmptyObject(false);
    body.info.members().emplace_back("meta", info);
  }
  auto text = api::EncodeJson(body);
  if (!text) return Fail(text.error());

  api::Response<api::EmptyResponse> envelope;
  auto status = api::HTTPRequest(session, job_deadline.Narrow(base::kRequestTimeout), "POST",
                                 token.UnscopedURL("job"), envelope, token, std::move(*text));
  if (!status) return Fail(status.error());
  return PostJobAnswer{.code = envelope.code, .error = envelope.error};
}

}  // namespace orvctl::jobs
