/*
 * Puts an HTTPS front on git-http-backend: GET and POST requests become one backend run each
 * through RunProgram, with the request passed as CGI variables and standard input, and the output
 * parsed back into an HTTP response. The Authorization header is recorded before the redirect and
 * the credentials are looked at, so redirected and refused requests are recorded too. The recorded
 * headers and the redirect base are shared by the test's thread and the server's threads, and are
 * touched only under the mutex.
 */
#include "tests/support/smart_https_server.h"

#include <chrono>

#include "orvctl/base/base64.h"
#include "orvctl/base/strings.h"
#include "tests/support/run_orvctl.h"

namespace orvctl::testing {

SmartHttpsServer::SmartHttpsServer(const std::filesystem::path& root, const TlsFiles& tls,
                                   const std::string& user, const std::string& password)
    : server_(tls.cert.c_str(), tls.key.c_str()) {
  // An empty string switches the credential check off in handle(). User "a" with password "b"
  // gives "Basic YTpi", compared as a whole with the header.
  std::string expected = user.empty() ? "" : "Basic " + base::EncodeBase64(user + ":" + password);
  // One request per connection, so a client has to connect again for its next request.
  server_.set_keep_alive_max_count(1);
  auto handler = [this, root, expected](const httplib::Request& req, httplib::Response& res) {
    handle(root, expected, req, res);
  };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  // Binding comes before the thread starts, so the port is already known when the constructor
  // returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop() makes listen_after_bind() return; without it the join would never end.
SmartHttpsServer::~SmartHttpsServer() {
  server_.stop();
  thread_.join();
}

std::string SmartHttpsServer::url(std::string_view path) const {
  return "https://localhost:" + std::to_string(port_) + "/" + std::string(path);
}

std::vector<std::string> SmartHttpsServer::authorizations() {
  std::lock_guard<std::mutex> lock(mutex_);
  return authorizations_;
}

void SmartHttpsServer::RedirectTo(const std::string& base) {
  std::lock_guard<std::mutex> lock(mutex_);
  redirect_ = base;
}

// Runs on the server library's threads. The redirect is copied out under the lock, so the mutex is
// not held while the backend runs.
void SmartHttpsServer::handle(const std::filesystem::path& root, const std::string& expected,
                              const httplib::Request& req, httplib::Response& res) {
  std::string authorization = req.get_header_value("Authorization");
  std::string redirect;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    authorizations_.push_back(authorization);
    redirect = redirect_;
  }
  if (!redirect.empty()) {
    res.status = 302;
    // The target starts with "/" and keeps its query, so the base is given without a slash at its
    // end.
    res.set_header("Location", redirect + req.target);
    return;
  }
  if (!expected.empty() && authorization != expected) {
    res.status = 401;
    res.set_header("WWW-Authenticate", "Basic realm=\"git\"");
    return;
  }
  std::string target = req.target;
  // For "/r.git/info/refs?service=x" the path is "/r.git/info/refs" and the query "service=x".
  // Without a "?" substr takes the whole target and the query is empty.
  size_t question = target.find('?');
  RunOptions options;
  options.env = {
      {"GIT_PROJECT_ROOT", root.string()},
      {"GIT_HTTP_EXPORT_ALL", "1"},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"HOME", root.string()},
      {"REQUEST_METHOD", req.method},
      {"PATH_INFO", target.substr(0, question)},
      {"QUERY_STRING", question == std::string::npos ? "" : target.substr(question + 1)},
      {"CONTENT_TYPE", req.get_header_value("Content-Type")},
      {"CONTENT_LENGTH", std::to_string(req.body.size())},
      {"GIT_PROTOCOL", req.get_header_value("Git-Protocol")},
      {"REMOTE_ADDR", "127.0.0.1"},
  };
  options.stdin_data = req.body;
  auto cgi = RunProgram("/usr/lib/git-core/git-http-backend", {}, options);
  // A CGI answer: header lines, an empty line, the body.
  size_t end = cgi.out.find("\r\n\r\n");
  // Length of the separator found: 4 for "\r\n\r\n", 2 for "\n\n".
  size_t skip = 4;
  if (end == std::string::npos) {
    end = cgi.out.find("\n\n");
    skip = 2;
  }
  // Also reached when the backend could not be executed, as its output is then empty.
  if (end == std::string::npos) {
    res.status = 500;
    return;
  }
  std::string content_type = "text/plain";
  for (const auto& line : base::Split(cgi.out.substr(0, end), '\n')) {
    std::string_view text = base::TrimSpace(line);
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = base::ToLower(text.substr(0, colon));
    std::string value(base::TrimSpace(text.substr(colon + 1)));
    if (name == "status") {
      // stoi stops after the digits: "404 Not Found" gives 404.
      res.status = std::stoi(value);
    } else if (name == "content-type") {
      // Held back for set_content(), which writes the Content-Type header itself.
      content_type = value;
    } else {
      res.set_header(std::string(text.substr(0, colon)), value);
    }
  }
  res.set_content(cgi.out.substr(end + skip), content_type);
}

}  // namespace orvctl::testing
