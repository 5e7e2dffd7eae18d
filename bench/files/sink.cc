// A receiving server for the upload benchmark: on 127.0.0.1:<port>, one connection at a time, it
// reads each request's whole body (chunked or with a length), throws it away, and answers with
// a file set envelope; GET requests (the banner's session check) get a user. It logs the body
// size of each request to standard error.
//   sink <port-file>   (writes the port it listens on to <port-file>)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

class Conn {
 public:
  explicit Conn(int fd) : fd_(fd) {}
  // Next byte, or -1 at the end.
  int get() {
    if (pos_ == len_) {
      ssize_t n = read(fd_, buf_, sizeof buf_);
      if (n <= 0) return -1;
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  bool line(std::string& out) {
    out.clear();
    for (int c; (c = get()) >= 0;) {
      if (c == '\n') {
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return true;
      }
      out += static_cast<char>(c);
    }
    return false;
  }
  // Skips `count` bytes; false when the connection ends first.
  bool skip(unsigned long long count) {
    while (count > 0) {
      if (pos_ == len_) {
        ssize_t n = read(fd_, buf_, sizeof buf_);
        if (n <= 0) return false;
        pos_ = 0;
        len_ = static_cast<size_t>(n);
      }
      size_t take = std::min<unsigned long long>(count, len_ - pos_);
      pos_ += take;
      count -= take;
    }
    return true;
  }

 private:
  int fd_;
  char buf_[1 << 16];
  size_t pos_ = 0, len_ = 0;
};

bool startsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

void serve(int fd) {
  Conn conn(fd);
  std::string request_line, header;
  if (!conn.line(request_line)) return;
  bool chunked = false;
  unsigned long long length = 0;
  while (conn.line(header) && !header.empty()) {
    if (startsWithNoCase(header, "transfer-encoding:") &&
        header.find("chunked") != std::string::npos) {
      chunked = true;
    }
    if (startsWithNoCase(header, "content-length:"))
      length = strtoull(header.c_str() + 15, nullptr, 10);
  }
  unsigned long long received = 0;
  if (chunked) {
    std::string size_line;
    while (conn.line(size_line)) {
      unsigned long long size = strtoull(size_line.c_str(), nullptr, 16);
      if (size == 0) {
        while (conn.line(header) && !header.empty()) {
        }
        break;
      }
      if (!conn.skip(size + 2)) return;
      received += size;
    }
  } else if (length > 0) {
    if (!conn.skip(length)) return;
    received = length;
  }
  fprintf(stderr, "%s: %llu body bytes\n", request_line.c_str(), received);
  std::string body =
      request_line.starts_with("GET ")
          ? R"({"code":200,"data":{"email":"bench@example.com","organization":{"name":"Bench"}}})"
          : R"({"code":201,"data":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","name":"fw","file_tree":{"fw.bin":)" +
                std::to_string(received) + "}}}";
  std::string answer =
      "HTTP/1.1 " + std::string(request_line.starts_with("GET ") ? "200 OK" : "201 Created") +
      "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  if (write(fd, answer.data(), answer.size()) < 0) perror("write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: sink <port-file>\n");
    return 2;
  }
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 8) != 0) {
    perror("listen");
    return 1;
  }
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  FILE* port_file = fopen(argv[1], "w");
  fprintf(port_file, "%d\n", ntohs(address.sin_port));
  fclose(port_file);
  while (true) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    serve(fd);
    close(fd);
  }
}
