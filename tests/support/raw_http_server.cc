#include "tests/support/raw_http_server.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <arpa/inet.h>
#include <fmt/core.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "orvctl/base/strings.h"

namespace orvctl::testing {

namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      // Any other status gets this filler: 409 is sent as "HTTP/1.1 409 Status".
      return "Status";
  }
}

// The bytes `reply` is sent as: status line, Content-Type, the reply's headers in their order,
// Content-Length and "Connection: close", then the body.
std::string rawAnswer(const Reply& reply) {
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", reply.status, reasonPhrase(reply.status));
  if (!reply.content_type.empty()) out += "Content-Type: " + reply.content_type + "\r\n";
  for (const auto& [name, value] : reply.headers) out += fmt::format("{}: {}\r\n", name, value);
  out += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", reply.body.size());
  return out + reply.body;
}

// send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a client
// that hung up into a false result instead of a SIGPIPE that would end the test process.
bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Reads from `fd` into `buffer` until it holds at least `size` bytes; false when the peer closes
// or the read times out first.
bool readUntilSize(int fd, std::string& buffer, size_t size) {
  // A chunk is appended whole, so the buffer can end up longer than `size`: 3 bytes held, 10
  // wanted and 12 received leave 15.
  char chunk[4096];
  while (buffer.size() < size) {
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

}  // namespace

RawHttpServer::RawHttpServer(const Reply& reply) : answer_(rawAnswer(reply)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("raw server: cannot open a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // The socket listens before the constructor returns, so a client can connect at once, even if
  // the thread has not reached accept yet.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    while (!stopping_) {
      int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        // These two concern a single accept call and not the listener, so the loop goes on.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the listener was shut down by Stop
      }
      serve(connection);
      ::close(connection);
    }
  });
}

RawHttpServer::~RawHttpServer() { Stop(); }

void RawHttpServer::Stop() {
  // Makes a second call, such as the destructor's after an explicit Stop, do nothing.
  if (stopping_.exchange(true)) return;
  // Wakes the accept above, which then fails.
  ::shutdown(listener_, SHUT_RDWR);
  // The join comes before the close, since the descriptor's number could otherwise be reused while
  // the thread still passes it to accept4. It also waits for a connection being served.
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::string RawHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Returns without recording or answering when the head never arrives whole or its first line lacks
// three fields; the accept loop closes the connection in every case. The time limit applies to
// each recv, not to the whole request.
void RawHttpServer::serve(int connection) {
  // A client that stalls must not hold the test up for long.
  timeval timeout{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  std::string buffer;
  size_t head_end = std::string::npos;
  char chunk[4096];
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0) return;
    buffer.append(chunk, static_cast<size_t>(got));
  }

  RecordedRequest request;
  auto lines = base::Split(std::string_view(buffer).substr(0, head_end), '\n');
  auto request_line = base::Split(base::TrimSpace(lines.at(0)), ' ');
  if (request_line.size() != 3) return;
  request.method = request_line[0];
  const std::string& target = request_line[1];
  auto question = target.find('?');
  // Without a "?", question is npos and substr takes the whole target. "/v1/items?limit=2" splits
  // into "/v1/items" and "limit=2".
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  for (size_t i = 1; i < lines.size(); ++i) {
    auto colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    request.headers.emplace_back(std::string(base::TrimSpace(lines[i].substr(0, colon))),
                                 std::string(base::TrimSpace(lines[i].substr(colon + 1))));
  }
  // The stable sort keeps repeated headers in arrival order, so the first value of a name remains
  // the first one sent.
  std::stable_sort(
      request.headers.begin(), request.headers.end(),
      [](const auto& a, const auto& b) { return base::ToLower(a.first) < base::ToLower(b.first); });

  // The last read may have brought body bytes along with the head; they follow the four bytes of
  // the blank line.
  request.body = buffer.substr(head_end + 4);
  if (request.Header("Transfer-Encoding").has_value()) {
    // Such a body is not decoded or read further: it stays at what came with the head, is marked
    // incomplete, and is still answered.
    request.body_complete = false;
  } else {
    size_t length =
        std::strtoull(request.Header("Content-Length").value_or("0").c_str(), nullptr, 10);
    // The client may hold its body back until it sees this interim answer; waiting without sending
    // it could run into the receive timeout.
    if (request.body.size() < length && request.Header("Expect") == "100-continue") {
      sendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    request.body_complete = readUntilSize(connection, request.body, length);
  }
  {
    // Recorded before the answer goes out, so a client that has its answer finds the request in
    // requests().
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  sendAll(connection, answer_);
  ::shutdown(connection, SHUT_WR);
}

}  // namespace orvctl::testing
