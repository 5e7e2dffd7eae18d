/*
 * Sends a request whose body is read from a stream while it goes out, and can report the progress.
 * With a watcher set, SendStream wraps the body in a CountingBody, so the counts arise as the
 * transport pulls data through Read. The HTTP status is left to the caller, except for a 404 when
 * not_found_fails is set.
 */
#include "orvctl/service/stream_request.h"

#include <utility>

#include "orvctl/service/dump.h"

namespace orvctl::service {

namespace {

// Passes the body through, telling `progress` of every chunk.
class CountingBody : public base::BodyReader {
 public:
  CountingBody(std::shared_ptr<base::BodyReader> body, std::shared_ptr<UploadProgress> progress,
               std::optional<std::uint64_t> total)
      : body_(std::move(body)), progress_(std::move(progress)), total_(total) {}

  Result<std::size_t> Read(std::span<char> buffer) override {
    auto n = body_->Read(buffer);
    // A failed or empty read is passed on without a report. The count is cumulative: reads of 4096
    // and then 100 bytes report 4096 and 4196.
    if (n && *n > 0) {
      sent_ += *n;
      progress_->Sent(sent_, total_);
    }
    return n;
  }

 private:
  std::shared_ptr<base::BodyReader> body_;
  std::shared_ptr<UploadProgress> progress_;
  std::optional<std::uint64_t> total_;
  std::uint64_t sent_ = 0;
};

}  // namespace

Result<base::HttpResponse> SendStream(const base::Env& env, const base::Deadline& deadline,
                                      bool verbose, const AuthToken& token, StreamRequest request) {
  if (!env.http) return Fail("no HTTP client");
  base::HttpRequest http;
  http.method = std::move(request.method);
  http.url = std::move(request.url);
  http.headers = {{"Content-Type", std::move(request.content_type)},
                  {"Authorization", token.token}};
  http.stream = request.progress ? std::make_shared<CountingBody>(std::move(request.body),
                                                                  request.progress, request.length)
                                 : std::move(request.body);
  http.stream_length = request.length;
  http.force_http1 = request.transport == Transport::kHttp1NoProxy;
  http.no_proxy = request.transport == Transport::kHttp1NoProxy;
  // Decided once for both directions, so that the answer is dumped only when the request was.
  bool dumped = verbose && request.dump_outline != nullptr;
  if (dumped) {
    if (auto done = DumpMultipartRequest(env, http, *request.dump_outline); !done) {
      return Fail(done.error());
    }
  }
  auto response = env.http->Do(http, deadline);
  // Comes before the error return and the answer's dump, so that a watcher hears of failed sends
  // too and can end its progress line before anything else is printed.
  if (request.progress) request.progress->Finished();
  if (!response) return Fail(response.error());
  if (dumped) {
    if (auto done = DumpResponse(env, *response, true); !done) return Fail(done.error());
  }
  if (request.not_found_fails) {
    if (auto found = checkNotFound(*response); !found) return Fail(found.error());
  }
  return response;
}

}  // namespace orvctl::service
