/*
 * Runs a small CONNECT proxy for tests, which joins each tunnel to one fixed local port and keeps
 * a record of what clients sent. One thread accepts connections and gives each a thread of its own
 * in serve, which reads the request head, answers it and then passes bytes both ways. The records
 * are shared between these threads under `mutex_`. The atomic `stopping_` ends the loops, which
 * poll with a timeout so that they notice it.
 */
#include "tests/support/connect_proxy.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace orvctl::testing {

namespace {

// A TCP socket on 127.0.0.1: listening at a free port when `port` is 0, else connected to it.
int loopbackSocket(int port, int* bound_port) {
  // Close-on-exec keeps the socket out of programs that a test starts; a copy held there would
  // keep the connection open.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  socklen_t length = sizeof address;
  // After a bind to port 0, getsockname fills `address` with the port the kernel chose, which is
  // what `bound_port` receives below.
  bool ok = port != 0 ? ::connect(fd, raw, sizeof address) == 0
                      : ::bind(fd, raw, sizeof address) == 0 && ::listen(fd, 16) == 0 &&
                            ::getsockname(fd, raw, &length) == 0;
  if (!ok) {
    ::close(fd);
    return -1;
  }
  if (bound_port != nullptr) *bound_port = ntohs(address.sin_port);
  return fd;
}

// One send may take just a part of the data, so the rest is sent in further rounds. MSG_NOSIGNAL
// turns a closed peer into a false result instead of a SIGPIPE that ends the test process. Empty
// data succeeds without a call.
bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

int FreePort() {
  int port = 0;
  int fd = loopbackSocket(0, &port);
  if (fd < 0) throw std::runtime_error("cannot find a free port on 127.0.0.1");
  ::close(fd);
  return port;
}

ConnectProxy::ConnectProxy(int target_port) : target_port_(target_port) {
  // The socket listens before the constructor returns, so a client can connect to url() at once,
  // even if the accepting thread has not run yet.
  listener_ = loopbackSocket(0, &port_);
  if (listener_ < 0) throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
  accepter_ = std::thread([this] {
    while (!stopping_) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        // These errors concern a single attempt, not the listener.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the listener was shut down by the destructor
      }
      connections_.emplace_back([this, client] {
        serve(client);
        ::close(client);
      });
    }
  });
}

ConnectProxy::~ConnectProxy() {
  stopping_ = true;
  // Wakes the accept above, which then fails; the tunnels look at `stopping_` between polls.
  ::shutdown(listener_, SHUT_RDWR);
  // The accepting thread is the one that appends to `connections_`, without a lock; once it has
  // ended, the list can be walked.
  accepter_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listener_);
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

std::string ConnectProxy::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void ConnectProxy::record(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  received_.append(bytes);
}

void ConnectProxy::serve(int client) {
  std::string head;
  char chunk[16384];
  size_t head_end = std::string::npos;
  // The whole head is searched again after each read, as the blank line may arrive split over two
  // chunks.
  while ((head_end = head.find("\r\n\r\n")) == std::string::npos) {
    pollfd ready{client, POLLIN, 0};
    // Checked at least about every 100 ms, the poll timeout; a head that grows past 65536 bytes
    // without its blank line is dropped unanswered.
    if (stopping_ || head.size() > 65536) return;
    if (::poll(&ready, 1, 100) <= 0) continue;
    ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
    if (got <= 0) return;
    head.append(chunk, static_cast<size_t>(got));
    record(std::string_view(chunk, static_cast<size_t>(got)));
  }
  {
    std::lock_guard lock(mutex_);
    heads_.push_back(head.substr(0, head_end));
  }
  if (!head.starts_with("CONNECT ")) {
    sendAll(client,
            "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  int server = loopbackSocket(target_port_, nullptr);
  if (server < 0) {
    sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // What the client sent after the head already belongs to the tunnel.
  if (!sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") ||
      !sendAll(server, std::string_view(head).substr(head_end + 4))) {
    ::close(server);
    return;
  }
  // The client is at 0 and the server at 1, so `1 - i` below is the opposite end.
  pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  while (!stopping_) {
    int ready = ::poll(ends, 2, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    bool open = true;
    for (int i = 0; i < 2 && open; ++i) {
      // A hang-up or error is read as well: recv first hands over bytes still waiting, then
      // reports the end.
      if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t got = ::recv(ends[i].fd, chunk, sizeof chunk, 0);
      // When either side closes, the whole tunnel ends.
      if (got <= 0) {
        open = false;
        break;
      }
      std::string_view bytes(chunk, static_cast<size_t>(got));
      if (i == 0) record(bytes);
      open = sendAll(ends[1 - i].fd, bytes);
    }
    if (!open) break;
  }
  ::close(server);
}

}  // namespace orvctl::testing
