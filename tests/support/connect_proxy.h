#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvctl::testing {

// A port on 127.0.0.1 that nothing listened on a moment ago; throws std::runtime_error when none
// can be found.
int FreePort();

// A forward proxy on 127.0.0.1 at a free port that tunnels CONNECT requests, as a company's proxy
// does for https. Every tunnel leads to 127.0.0.1:`target_port`, whatever host and port the
// request names, so that a test can name a port that only the proxy reaches. Other requests are
// answered with 501 and the connection is closed.
class ConnectProxy {
 public:
  explicit ConnectProxy(int target_port);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:<port>".
  std::string url() const;
  // The head (request line and header lines) of every request received, in arrival order.
  std::vector<std::string> heads() const;
  // Every byte that clients sent, the tunnelled ones included.
  std::string received() const;

 private:
  void serve(int client);
  void record(std::string_view bytes);

  int target_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accepter_;
  std::vector<std::thread> connections_;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::string received_;
};

}  // namespace orvctl::testing
