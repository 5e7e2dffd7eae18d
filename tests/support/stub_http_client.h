#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "orvctl/base/http_client.h"

namespace orvctl::testing {

// An HttpClient for unit tests: replies registered per method and URL, used in registration
// order; any request nobody registered fails. Header-only, because only tests include it.
class StubHttpClient : public base::HttpClient {
 public:
  // Answers the next `method` request to `url` with `response`.
  void Register(std::string method, std::string url, base::HttpResponse response) {
    std::lock_guard lock(mutex_);
    replies_.push_back({std::move(method), std::move(url), std::move(response), std::nullopt});
  }
  // Makes the next `method` request to `url` fail with `message`, as a transport error would.
  void RegisterError(std::string method, std::string url, std::string message) {
    std::lock_guard lock(mutex_);
    replies_.push_back({std::move(method), std::move(url), {}, Error(std::move(message))});
  }

  // The registered reply; fails with "stub: no reply for <METHOD> <url>" for anything else, and
  // with the stream's error when a streamed body fails. Streamed bodies are read to the end and
  // kept in the recorded request's `body`.
  Result<base::HttpResponse> Do(const base::HttpRequest& request, const base::Deadline&) override {
    base::HttpRequest seen = request;
    if (seen.stream) {
      std::string buffer(64 * 1024, '\0');
      while (true) {
        auto n = seen.stream->Read(std::span<char>(buffer.data(), buffer.size()));
        if (!n) return Fail(n.error());
        if (*n == 0) break;
        seen.body.append(buffer.data(), *n);
      }
      seen.stream.reset();
    }
    std::lock_guard lock(mutex_);
    requests_.push_back(seen);
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
      if (it->method == request.method && it->url == request.url) {
        Reply reply = std::move(*it);
        replies_.erase(it);
        if (reply.error) return Fail(*reply.error);
        return reply.response;
      }
    }
    return Fail(fmt::format("stub: no reply for {} {}", request.method, request.url));
  }

  // Every request received, in order.
  std::vector<base::HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // True when every registered reply was used.
  bool AllUsed() const {
    std::lock_guard lock(mutex_);
    return replies_.empty();
  }

 private:
  struct Reply {
    std::string method;
    std::string url;
    base::HttpResponse response;
    std::optional<Error> error;
  };
  mutable std::mutex mutex_;
  std::deque<Reply> replies_;
  std::vector<base::HttpRequest> requests_;
};

}  // namespace orvctl::testing
