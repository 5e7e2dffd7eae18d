/*
 * Sends one file as a streamed multipart request and hands back the service's envelope. The
 * multipart body pulls the file through a ProgressReader, so reading for the request is also what
 * moves the progress line. The caller must check the envelope's code.
 */
#include "orvctl/files/upload.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "orvctl/base/files.h"
#include "orvctl/files/progress_reader.h"
#include "orvctl/files/records.h"
#include "orvctl/http/multipart.h"

namespace orvctl::files {

Result<api::Response<Files>> streamUpload(api::RunSession& session, const base::Deadline& deadline,
                                          std::string_view method, const std::string& url,
                                          const api::AuthToken& token, std::string data_json,
                                          const std::string& path) {
  const base::Env& env = session.env();
  // The size is only for the verbose dump; the upload takes its total from the open file.
  std::optional<std::int64_t> size;
  std::error_code error;
  // The error_code form does not throw. On failure the size stays empty and the request goes
  // ahead, so a missing file is reported by the reader's own open error.
  if (auto bytes = std::filesystem::file_size(path, error); !error) {
    size = static_cast<std::int64_t>(bytes);
  }
  // Shared because the body reads through it while the request holds its progress line.
  auto progress = std::make_shared<ProgressReader>(env, path);
  auto body = std::make_shared<http::MultipartWriter>(env);
  body->AddField("data", std::move(data_json));
  body->AddFile("file", base::BaseName(path), progress, size);

  api::Answer<Files> answer;
  if (auto done = api::Call(session, deadline,
                            {.method = std::string(method),
                             .url = url,
                             .token = token.token,
                             .credential = api::Credential::kHeader,
                             .content_type = body->FormDataContentType(),
                             .stream = body,
                             .dump = api::Dump::kOutline,
                             .outline = body.get(),
                             .http1_no_proxy = true,
                             .progress = progress->line(),
                             .count_sent = false},
                            api::kFileSetAnswer, answer);
      !done) {
    return Fail(done.error());
  }
  // A member of a local is not moved implicitly, so std::move avoids copying the envelope.
  return std::move(answer.envelope);
}

}  // namespace orvctl::files
