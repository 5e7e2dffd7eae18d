#include "orvctl/files/upload.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "orvctl/base/files.h"
#include "orvctl/files/progress_reader.h"
#include "orvctl/service/multipart.h"
#include "orvctl/service/stream_request.h"

namespace orvctl::files {

Result<service::Response<service::Files>> streamUpload(
    const base::Env& env, const base::Deadline& deadline, bool verbose, std::string_view method,
    const std::string& url, const service::AuthToken& token, std::string data_json,
    const std::string& path) {
  // The size is only for the verbose dump; the upload takes its total from the open file.
  std::optional<std::int64_t> size;
  std::error_code error;
  if (auto bytes = std::filesystem::file_size(path, error); !error) {
    size = static_cast<std::int64_t>(bytes);
  }
  auto progress = std::make_shared<ProgressReader>(env, path);
  auto body = std::make_shared<service::MultipartWriter>(env);
  body->AddField("data", std::move(data_json));
  body->AddFile("file", base::BaseName(path), progress, size);

  auto response = service::SendStream(env, deadline, verbose, token,
                                      {.method = std::string(method),
                                       .url = url,
                                       .content_type = body->FormDataContentType(),
                                       .body = body,
                                       .transport = service::Transport::kHttp1NoProxy,
                                       .dump_outline = body.get(),
                                       .progress = progress});
  if (!response) return Fail(response.error());
  service::Response<service::Files> envelope;
  if (auto decoded = service::DecodeEnvelope(response->body, envelope); !decoded) {
    return Fail(decoded.error());
  }
  return envelope;
}

}  // namespace orvctl::files
