#include "tests/support/fake_service.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace orvctl::testing {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Copies the request apart from a body that is still to be read, which `with_reader` adds
// afterwards. `query` stays as sent while the library decodes `params`: for "/a?n=x%20y" the query
// is "n=x%20y" and the parameter "n" is "x y".
RecordedRequest record(const httplib::Request& req) {
  RecordedRequest rec;
  rec.method = req.method;
  rec.path = req.path;
  rec.target = req.target;
  auto question = req.target.find('?');
  if (question != std::string::npos) rec.query = req.target.substr(question + 1);
  for (const auto& [key, value] : req.params) rec.params.emplace_back(key, value);
  for (const auto& [key, value] : req.headers) {
    // The server library adds the peer and local addresses as pseudo headers.
    if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" ||
        key == "LOCAL_PORT") {
      continue;
    }
    rec.headers.emplace_back(key, value);
  }
  rec.body = req.body;
  // Address and port of the peer tell connections apart; requests over one kept-open connection
  // share this text.
  rec.connection = req.remote_addr + ":" + std::to_string(req.remote_port);
  return rec;
}

// Shuts down, both ways, this process's TCP connection from local port `local_port` to peer port
// `peer_port`: the peer sees it closed, and what is written to it later fails. The server library
// has no way to end a connection without answering, and does not hand out its sockets, so the
// socket is found among the process's descriptors.
void shutDownConnection(int local_port, int peer_port) {
  // The server's answer then fails to go out instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t size = sizeof local;
    // Descriptors that are no sockets fail here. Matching the local port picks the server's end,
    // even when the client's end belongs to this same process.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != local_port) {
      continue;
    }
    size = sizeof peer;
    // The listening socket has the same local port but no peer, so getpeername fails for it and it
    // stays open.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
        ntohs(peer.sin_port) == peer_port) {
      ::shutdown(fd, SHUT_RDWR);
    }
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Header names are compared without regard to ASCII case, and the first match wins; Param
    // below compares exactly.
    if (lower(key) == lower(name)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> RecordedRequest::Param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return std::nullopt;
}

Reply JsonReply(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// The TLS server derives from the plain one, so the rest of the constructor treats both alike.
FakeService::FakeService(const std::optional<TlsFiles>& tls)
    : server_(tls ? std::make_unique<httplib::SSLServer>(tls->cert.c_str(), tls->key.c_str())
                  : std::make_unique<httplib::Server>()),
      tls_(tls.has_value()) {
  if (!server_->is_valid()) throw std::runtime_error("fake service: cannot set up the server");
  auto serve = [this](const httplib::Request& req, httplib::Response& res,
                      const RecordedRequest& rec) {
    Reply reply = answer(rec);
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mutex_);
      // Waiting on the condition instead of sleeping lets Stop cut a long delay short; the mutex
      // is free meanwhile, so other requests go on.
      stopping_cv_.wait_for(lock, reply.delay, [this] { return stopping_; });
    }
    if (reply.close_unanswered) {
      shutDownConnection(port_, req.remote_port);
      return;
    }
    res.status = reply.status;
    for (const auto& [key, value] : reply.headers) res.set_header(key, value);
    // For a body of 10 bytes the response announces 1034 and then breaks off, so the client sees a
    // transfer cut short.
    if (reply.disconnect) {
      // Promise more than is ever sent; the failing provider makes the server drop the line.
      res.set_content_provider(reply.body.size() + 1024, reply.content_type,
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (reply.endless) {
      // The body is sent again and again as chunks until Stop is called or the client no longer
      // takes them. The lock is released before the write, as a slow client could block there.
      res.set_chunked_content_provider(reply.content_type,
                                       [this, piece = reply.body](size_t, httplib::DataSink& sink) {
                                         {
                                           std::lock_guard lock(mutex_);
                                           if (stopping_) return false;
                                         }
                                         return sink.write(piece.data(), piece.size());
                                       });
      return;
    }
    res.set_content(reply.body, reply.content_type);
  };
  // `serve` is captured by copy, as the handlers outlive this constructor.
  auto plain = [serve](const httplib::Request& req, httplib::Response& res) {
    serve(req, res, record(req));
  };
  auto with_reader = [this, serve](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
    RecordedRequest rec = record(req);
    std::function<void(std::size_t)> watcher;
    {
      // Copied under the lock and called outside it, so a watcher may use the service itself. A
      // watcher set while a body is arriving applies from the next request on.
      std::lock_guard lock(mutex_);
      watcher = body_watcher_;
    }
    std::size_t received = 0;
    auto count = [&](size_t size) {
      // Watchers get the running total: pieces of 4 and 6 bytes report 4, then 10. For a form, the
      // content of the parts counts, not the boundaries.
      received += size;
      if (watcher) watcher(received);
    };
    if (req.is_multipart_form_data()) {
      // The library announces a part first and then delivers its content, so the data belongs to
      // the last part in the list. If the body breaks off, `body_complete` is false and the
      // request is still logged and answered.
      rec.body_complete = reader(
          [&rec](const httplib::MultipartFormData& part) {
            rec.parts.push_back({part.name, part.filename, part.content_type, ""});
            return true;
          },
          [&rec, &count](const char* data, size_t size) {
            if (!rec.parts.empty()) rec.parts.back().content.append(data, size);
            count(size);
            return true;
          });
    } else {
      rec.body_complete = reader([&rec, &count](const char* data, size_t size) {
        rec.body.append(data, size);
        count(size);
        return true;
      });
    }
    serve(req, res, rec);
  };
  // The patterns match any path, so that answer() does the routing and can log requests that no
  // route expects.
  server_->Get(".*", plain);
  server_->Post(".*", with_reader);
  server_->Put(".*", with_reader);
  server_->Patch(".*", with_reader);
  server_->Delete(".*", with_reader);
  // An idle kept-open connection is given up after one second, so that it does not hold up the
  // join in Stop for long.
  server_->set_keep_alive_timeout(1);

  // Binding comes before the thread starts, so `port_` is settled when the handlers and url() read
  // it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake service: cannot bind to 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs, so a Stop right after construction would
  // leave the thread listening forever; wait for the loop.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
    // Up to 5000 waits of 1 ms, so about five seconds at the least before giving up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakeService::~FakeService() { Stop(); }

// May be called more than once: after the first call the thread is no longer joinable. `stopping_`
// is set and announced before the join, since a delayed or endless reply would otherwise keep its
// worker busy and the join waiting.
void FakeService::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void FakeService::WatchBody(std::function<void(std::size_t)> watcher) {
  // An empty function ends the watching.
  std::lock_guard lock(mutex_);
  body_watcher_ = std::move(watcher);
}

std::string FakeService::url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

void FakeService::On(const std::string& method, const std::string& path, const Reply& reply) {
  On(method, path, Handler([reply](const RecordedRequest&) { return reply; }));
}

void FakeService::On(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Replaces the route there was, along with any replies OnNext had put in front of it.
  routes_[{method, path}] = std::move(handler);
}

void FakeService::OnNext(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  // Creates an empty handler when there is no route yet; `before` is then empty and the reply is
  // given to later requests too.
  Handler& route = routes_[{method, path}];
  // Requests are answered on several threads at once.
  auto used = std::make_shared<std::atomic<bool>>(false);
  route = [reply = std::move(reply), before = std::move(route), used](const RecordedRequest& r) {
    // The first request takes the reply and later ones go to the earlier route. After On with A,
    // OnNext with B and OnNext with C, the answers are C, B, A, A. The flag is shared through a
    // pointer because answer() copies the handler for each request, and a flag held by value would
    // start afresh in each copy.
    if (!used->exchange(true) || !before) return reply;
    return before(r);
  };
}

void FakeService::OnSequence(const std::string& method, const std::string& path,
                             std::vector<Reply> replies) {
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  On(method, path, [replies = std::move(replies), next](const RecordedRequest&) {
    // The last reply repeats: with two replies, the third request gets the second one again.
    // `replies` must hold at least one, as the index is capped at its size less one.
    return replies[std::min(next->fetch_add(1), replies.size() - 1)];
  });
}

Reply FakeService::answer(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Logged before the handler runs, so a test can see a request whose answer is still pending.
    requests_.push_back(request);
    // Method and path must match exactly; the query plays no part in the choice.
    auto it = routes_.find({request.method, request.path});
    if (it == routes_.end()) {
      unexpected_.push_back(request);
      Reply reply;
      reply.status = 501;
      reply.content_type = "text/plain";
      reply.body = "fake service: no route for " + request.method + " " + request.path;
      return reply;
    }
    // A copy of the handler runs after the lock is released, so it may call On or requests()
    // itself and does not hold up other requests.
    handler = it->second;
  }
  return handler(request);
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FakeService::connections() const {
  std::lock_guard lock(mutex_);
  std::set<std::string> seen;
  // Two requests over one connection count once; a connection that never delivered a request is
  // not counted.
  for (const auto& request : requests_) seen.insert(request.connection);
  return seen.size();
}

std::vector<RecordedRequest> FakeService::unexpected() const {
  std::lock_guard lock(mutex_);
  return unexpected_;
}

}  // namespace orvctl::testing
