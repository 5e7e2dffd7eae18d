#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_service.h"

namespace orvctl::testing {

// A server on 127.0.0.1 at a free port that answers every request with one scripted reply,
// writing its status line and headers itself, in the order of `Reply::headers`: HTTP server
// libraries keep the order of repeated headers (Set-Cookie) in some versions and not in others,
// so a test whose meaning depends on that order answers from here. Each connection carries one
// request and is closed after the answer. Of the reply only `status`, `content_type`, `headers`
// and `body` are used.
class RawHttpServer {
 public:
  explicit RawHttpServer(const Reply& reply);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const;

  // Every request received so far, in arrival order. The path is the target as sent, without
  // the query; a body is read by its Content-Length (a chunked body is not read and leaves
  // `body_complete` false).
  std::vector<RecordedRequest> requests() const;

  // Stops answering and joins the server thread (also done by the destructor).
  void Stop();

 private:
  void serve(int connection);

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace orvctl::testing
