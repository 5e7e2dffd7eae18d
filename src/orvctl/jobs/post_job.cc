/*
 * Gets a job's binaries to the service and posts the job that uses them. PostJob parses the
 * workflow id, lets postBinariesToServer send the local files in one multipart POST, then posts a
 * JSON body holding the resulting map; a failure at one step ends it before the next. Values that
 * isLocation takes for URIs are not opened but go into the map as they are. checkBinaries makes
 * the same opening test without sending anything.
 */
#include "orvctl/jobs/post_job.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <fmt/core.h>

#include "orvctl/api/json.h"
#include "orvctl/api/records.h"
#include "orvctl/base/files.h"
#include "orvctl/base/progress.h"
#include "orvctl/base/strings.h"
#include "orvctl/http/multipart.h"
#include "orvctl/jobs/binary_file.h"
#include "orvctl/jobs/records.h"

namespace orvctl::jobs {

bool isLocation(std::string_view value) {
  std::size_t end = value.find("://");
  // The end == 0 test also keeps scheme.front() below from reading an empty view.
  if (end == std::string_view::npos || end == 0) return false;
  std::string_view scheme = value.substr(0, end);
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(scheme.front())) return false;
  return std::all_of(scheme.begin(), scheme.end(), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

namespace {

// The local file `value` names, opened; fails naming the key and the value.
Result<std::shared_ptr<BinaryFile>> openBinary(const std::string& key, const std::string& value) {
  auto file = BinaryFile::Open(value);
  if (!file) {
    return Fail(Error(fmt::format("binary {}={}: {} (a location for the service to fetch must be "
                                  "a URI, scheme://...)",
                                  key, base::Quote(value), file.error().message()),
                      file.error()));
  }
  return file;
}

}  // namespace

// The first file that cannot be opened ends the check. Nothing opened here is kept; the upload
// opens the files anew and reports its own errors.
Status checkBinaries(const Binaries& binaries) {
  for (const auto& [key, value] : binaries) {
    if (isLocation(value)) continue;
    if (auto file = openBinary(key, value); !file) return Fail(file.error());
  }
  return Ok();
}

Result<Binaries> postBinariesToServer(api::RunSession& session, const base::Deadline& deadline,
                                      const Binaries& binaries, const api::AuthToken& token,
                                      const base::Ulid& workflow_id) {
  const base::Env& env = session.env();
  base::Deadline upload_deadline = deadline.Narrow(base::kUploadTimeout);
  // The request uses this writer as its stream and, through a raw pointer, as its outline, so it
  // must live until the call returns.
  auto writer = std::make_shared<http::MultipartWriter>(env);
  Binaries result;
  // Every file is opened before anything is sent, so that a bad path fails the upload early.
  for (const auto& [key, value] : binaries) {
    if (isLocation(value)) {
      result[key] = value;
      continue;
    }
    auto file = openBinary(key, value);
    if (!file) return Fail(file.error());
    writer->AddFile(key, base::BaseName(value), *file, static_cast<std::int64_t>((*file)->size()));
  }

  // An answer that says the upload failed ends the request here: the job would run without its
  // binaries. Any other answer is taken as it comes, whatever its code.
  api::Answer<Binaries> answer;
  // Content type and length are asked of the writer only here, after the last AddFile, so that
  // they fit the complete body.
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

  PostJobRequestRequest body{.workflow_id = std::string(workflow_id),
                             .binaries = *uploaded,
                             .test_ids = std::string(test_ids)};
  // A null info adds nothing to the body; anything else is wrapped, so {"sha":"ab"} is sent as
  // {"meta":{"sha":"ab"}}.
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
  // Success here means that the exchange worked: the answer's code and error text are handed on
  // unjudged, for the caller to examine.
  return PostJobAnswer{
      .code = envelope.code, .error = envelope.error, .binaries = std::move(*uploaded)};
}

}  // namespace orvctl::jobs
