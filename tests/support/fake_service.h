#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace orvctl::testing {

// One part of a multipart/form-data body.
struct RecordedPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

// A request as the fake service received it.
struct RecordedRequest {
  std::string method;
  std::string path;    // decoded, without the query
  std::string target;  // the request target as sent: path and query, escapes kept
  std::string query;   // raw text after "?", "" when none
  std::vector<std::pair<std::string, std::string>> params;   // decoded query members
  std::vector<std::pair<std::string, std::string>> headers;  // sorted by name
  std::string body;                                          // chunked bodies arrive decoded
  std::vector<RecordedPart> parts;  // multipart/form-data bodies, in order (body stays empty)
  bool body_complete = true;        // false when the body ended early or was malformed
  std::string connection;           // the client's address and port: one per TCP connection

  // First value of header `name` (any letter case), or nullopt.
  std::optional<std::string> Header(std::string_view name) const;
  // First value of query member `name`, or nullopt.
  std::optional<std::string> Param(std::string_view name) const;
};

// A scripted answer.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Further headers; a name may repeat (Set-Cookie).
  std::vector<std::pair<std::string, std::string>> headers;
  // Waited before answering (cut short when the service stops).
  std::chrono::milliseconds delay{0};
  // Send the status line and headers, promise a body, then drop the connection.
  bool disconnect = false;
  // Send `body` over and over as a chunked answer that never ends (until the client hangs up or
  // the service stops).
  bool endless = false;
  // Close the connection without any answer, once the request has been read whole, as a service
  // does that goes away while it handles the request (or whose keep-alive time ran out just as
  // the request came).
  bool close_unanswered = false;
};

// The certificate and key a fake service shows over TLS (PEM files).
struct TlsFiles {
  std::string cert;
  std::string key;
};

// A fake of the service on 127.0.0.1 at a free port, answering from a per-test route table in
// background threads and recording every request. Requests without a route get 501 and are
// listed by unexpected().
class FakeService {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // With `tls`, the fake speaks TLS and shows that certificate.
  explicit FakeService(const std::optional<TlsFiles>& tls = std::nullopt);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:<port>" ("https://..." over TLS).
  std::string url() const;
  int port() const { return port_; }

  // Answers `method` `path` with `reply` from now on (replacing an earlier route).
  void On(const std::string& method, const std::string& path, const Reply& reply);
  // Answers `method` `path` with whatever `handler` returns for each request.
  void On(const std::string& method, const std::string& path, Handler handler);
  // Answers the next request for `method` `path` with `reply`, and later ones as its route did
  // before (with `reply` too when it had none).
  void OnNext(const std::string& method, const std::string& path, Reply reply);
  // Answers the requests for `method` `path` with `replies` in turn, and every later one with the
  // last of them (which must exist).
  void OnSequence(const std::string& method, const std::string& path, std::vector<Reply> replies);

  // From now on calls `watcher` whenever more of a request body arrives, with the bytes received
  // so far (of a multipart body, its parts' contents), on the service's thread while the client
  // is still sending.
  void WatchBody(std::function<void(std::size_t)> watcher);

  // Every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  // The requests that had no route.
  std::vector<RecordedRequest> unexpected() const;
  // How many TCP connections the requests so far came over.
  size_t connections() const;

  // Stops answering and joins the server thread (also done by the destructor).
  void Stop();

 private:
  Reply answer(const RecordedRequest& request);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::function<void(std::size_t)> body_watcher_;
  std::vector<RecordedRequest> requests_;
  std::vector<RecordedRequest> unexpected_;
};

// A reply with a JSON body.
Reply JsonReply(int status, std::string body);

}  // namespace orvctl::testing
