#include "orvctl/files/upload.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "orvctl/files/progress_reader.h"
#include "orvctl/service/dump.h"
#include "orvctl/service/multipart.h"

namespace orvctl::files {

std::string lastPathElement(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Result<service::Response<service::Files>> streamUpload(
    const base::Env& env, const base::Deadline& deadline, bool verbose, std::string_view method,
    const std::string& url, const service::AuthToken& token, std::string data_json,
    const std::string& path) {
  if (!env.http) return Fail("no HTTP client");
  // The size is only for the verbose dump; the upload takes its total from the open file.
  std::optional<std::int64_t> size;
  std::error_code error;
  if (auto bytes = std::filesystem::file_size(path, error); !error) {
    size = static_cast<std::int64_t>(bytes);
  }
  auto progress = std::make_shared<ProgressReader>(env, path);
  auto body = std::make_shared<service::MultipartWriter>(env);
  body->AddField("data", std::move(data_json));
  body->AddFile("file", lastPathElement(path), progress, size);

  base::HttpRequest request;
  request.method = std::string(method);
  request.url = url;
  request.headers = {{"Content-Type", body->FormDataContentType()}, {"Authorization", token.token}};
  request.stream = body;
  request.force_http1 = true;
  request.no_proxy = true;
  if (verbose) {
    if (auto dumped = service::DumpMultipartRequest(env, request, *body); !dumped) {
      return Fail(dumped.error());
    }
  }
  auto response = env.http->Do(request, deadline);
  progress->EndLine();
  if (!response) return Fail(response.error());
  if (verbose) {
    if (auto dumped = service::DumpResponse(env, *response, true); !dumped) {
      return Fail(dumped.error());
    }
  }
  if (auto found = service::checkNotFound(*response); !found) return Fail(found.error());
  service::Response<service::Files> envelope;
  if (auto decoded = service::DecodeEnvelope(response->body, envelope); !decoded) {
    return Fail(decoded.error());
  }
  return envelope;
}

}  // namespace orvctl::files
