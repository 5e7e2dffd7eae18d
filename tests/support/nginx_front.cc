/*
 * Runs the real nginx as a child process that ends TLS and HTTP/2 in front of a fake service, and
 * reads back what it logged. The constructor picks a port and hands it to start, which writes the
 * configuration, spawns nginx and polls until the port accepts a connection. Until then pid_ stays
 * -1, so Stop acts only on a child that came up. The access log is the sole channel for requests:
 * its format in start and the parser readAccessLog must change together.
 */
#include "tests/support/nginx_front.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

#include <arpa/inet.h>
#include <fmt/core.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "tests/support/run_orvctl.h"

namespace orvctl::testing {

namespace {

constexpr char kNginx[] = "/usr/sbin/nginx";
// The timeout message in start spells out "10 seconds", so it has to change with this value.
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(5);
constexpr auto kLogLimit = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(10);

// The installed nginx's version as (major, minor, patch).
std::tuple<int, int, int> nginxVersion() {
  auto r = RunProgram(kNginx, {"-v"}, {});
  // "nginx version: nginx/1.22.1", on standard error.
  auto at = r.err.find("nginx/");
  // Two numbers are enough for sscanf to pass, and patch then keeps its 0: "nginx/1.25" reads as
  // (1, 25, 0), which sorts below (1, 25, 1).
  int major = 0, minor = 0, patch = 0;
  if (r.exit_code != 0 || at == std::string::npos ||
      std::sscanf(r.err.c_str() + at, "nginx/%d.%d.%d", &major, &minor, &patch) < 2) {
    throw std::runtime_error("cannot read the version of " + std::string(kNginx) + ": " + r.out +
                             r.err);
  }
  return {major, minor, patch};
}

// Port and address go in network byte order. With port 0, bind lets the kernel choose, which
// freePort relies on.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A port of 127.0.0.1 that nobody listens on at the moment (the kernel's choice for port 0).
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  // After bind to port 0, getsockname overwrites `address` with the port the kernel picked.
  // Closing the socket gives up the claim on it, hence the retries in the constructor.
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  if (!ok) throw std::runtime_error("cannot find a free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

// Whether something accepts connections at 127.0.0.1:`port`.
bool accepts(int port) {
  // A bare TCP connect, with no TLS handshake and no request, so the probe needs no certificate
  // check.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = loopback(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

std::vector<FrontRequest> readAccessLog(const std::filesystem::path& file) {
  std::vector<FrontRequest> out;
  std::istringstream lines(ReadFile(file));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    FrontRequest request;
    // The order follows log_format in start. The line "7 HTTP/2.0 GET /v1/items?limit=2 200" gives
    // connection "7", protocol "HTTP/2.0", method "GET", target "/v1/items?limit=2" and status
    // 200.
    fields >> request.connection >> request.protocol >> request.method >> request.target >>
        request.status;
    out.push_back(std::move(request));
  }
  return out;
}

}  // namespace

NginxFront::NginxFront(const FakeService& service, const TlsFiles& tls, FrontOptions options) {
  if (!std::filesystem::exists(kNginx)) {
    throw std::runtime_error(std::string(kNginx) +
                             " is missing: the front-end tests need Debian's nginx, which "
                             "scripts/dev test installs");
  }
  // The scheme is fixed, so `service` must have been created without TLS.
  std::string proxied = "http://127.0.0.1:" + std::to_string(service.port());
  // nginx 1.25.1 turned "listen ... http2" into a deprecated form of the directive "http2 on".
  const bool http2_on = nginxVersion() >= std::make_tuple(1, 25, 1);
  // Another process may take the chosen port between the choice and nginx's bind.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int port = freePort();
    // Only a port lost to another process returns false and leads to another attempt; any other
    // failure to start leaves the constructor as an exception.
    if (start(port, proxied, http2_on, tls, options)) {
      port_ = port;
      return;
    }
  }
  throw std::runtime_error("nginx found no free port on 127.0.0.1");
}

// dir_ is destroyed after this body, so nginx has ended before the object that holds its folder
// goes away.
NginxFront::~NginxFront() { Stop(); }

std::string NginxFront::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

bool NginxFront::start(int port, const std::string& proxied, bool http2_on, const TlsFiles& tls,
                       const FrontOptions& options) {
  const std::string dir = dir_.path().string();
  std::string listen = "listen 127.0.0.1:" + std::to_string(port) + " ssl";
  listen += http2_on ? ";\n    http2 on;" : " http2;";
  std::string keepalive;
  // Without the option the text stays empty and nginx's default applies. With it, the closing
  // newline keeps "server" on a line of its own.
  if (options.keepalive_requests) {
    keepalive = "  keepalive_requests " + std::to_string(*options.keepalive_requests) + ";\n";
  }
  // One process without a master: nothing is left behind when it is killed, and it never
  // switches to another user. Every path nginx would otherwise take from its build (pid file,
  // logs, the five temporary folders) is set below the prefix.
  dir_.Write("nginx.conf", fmt::format(R"(daemon off;
master_process off;
pid {dir}/nginx.pid;
error_log {dir}/error.log info;
events {{
  worker_connections 64;
}}
http {{
  log_format front '$connection $server_protocol $request_method $request_uri $status';
  access_log {dir}/access.log front;
  client_body_temp_path {dir}/client_body;
  proxy_temp_path {dir}/proxy;
  fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi;
  scgi_temp_path {dir}/scgi;
  client_max_body_size 0;
{keepalive}  server {{
    {listen}
    ssl_certificate {cert};
    ssl_certificate_key {key};
    location / {{
      proxy_pass {proxied};
    }}
  }}
}}
)",
                                       fmt::arg("dir", dir), fmt::arg("keepalive", keepalive),
                                       fmt::arg("listen", listen), fmt::arg("cert", tls.cert),
                                       fmt::arg("key", tls.key), fmt::arg("proxied", proxied)));
  // Creates the file up front, so that logs() finds it even when nginx ends before opening it, and
  // empties what an earlier attempt left.
  dir_.Write("error.log", "");
  const std::string out = dir + "/nginx.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the order they were added: standard output must already point to nginx.out
  // when standard error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // -e: the error log from the start, before the configuration names it (the build's default is
  // a system folder).
  std::vector<std::string> args = {
      kNginx, "-p", dir + "/", "-c", dir + "/nginx.conf", "-e", dir + "/error.log"};
  // Holds pointers into the strings of `args`, which must stay alive and unchanged until
  // posix_spawn returns. The list ends with a null pointer, as exec requires.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  char path_variable[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* envp[] = {path_variable, nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so any value but 0 is a failure.
  int spawned = posix_spawn(&pid, kNginx, &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + std::string(kNginx));

  auto logs = [&] { return ReadFile(dir_.path() / "error.log") + ReadFile(out); };
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // A match means the child has ended and is now reaped. pid_ was not set, so nothing is left
    // for Stop to signal.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::string text = logs();
      if (text.find("Address already in use") != std::string::npos) return false;
      throw std::runtime_error("nginx ended at its start:\n" + text);
    }
    if (accepts(port)) {
      pid_ = pid;
      return true;
    }
    std::this_thread::sleep_for(kPoll);
  }
  // The constructor is about to throw, so the destructor will not run. The child has to be killed
  // and reaped here.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  throw std::runtime_error("nginx did not listen within 10 seconds:\n" + logs());
}

std::vector<FrontRequest> NginxFront::requests(size_t at_least) const {
  const auto deadline = std::chrono::steady_clock::now() + kLogLimit;
  for (;;) {
    auto logged = readAccessLog(dir_.path() / "access.log");
    // With at_least 0 the first reading is returned at once. When the time runs out the shorter
    // list is returned without an error, so callers must check its size.
    if (logged.size() >= at_least || std::chrono::steady_clock::now() >= deadline) return logged;
    std::this_thread::sleep_for(kPoll);
  }
}

void NginxFront::Stop() {
  if (pid_ <= 0) return;
  // TERM is nginx's fast shutdown: open connections are closed at once.
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  int status = 0;
  // Zero means the child still runs; its pid, or -1 on an error, ends the loop. SIGKILL can't be
  // caught, so the blocking wait after it comes to an end.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  // The kernel may reuse the number once the child is reaped, so a second Stop must not signal it.
  pid_ = -1;
}

}  // namespace orvctl::testing
