#pragma once

#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/fake_service.h"

namespace orvctl::testing {

// git's own smart-HTTP backend (git-http-backend) behind an HTTPS server on 127.0.0.1 at a free
// port, serving the repositories below `root`. With a user name it demands exactly that user and
// password, as a forge does for a private repository.
class SmartHttpsServer {
 public:
  SmartHttpsServer(const std::filesystem::path& root, const TlsFiles& tls,
                   const std::string& user = "", const std::string& password = "");
  ~SmartHttpsServer();
  SmartHttpsServer(const SmartHttpsServer&) = delete;
  SmartHttpsServer& operator=(const SmartHttpsServer&) = delete;

  int port() const { return port_; }
  // "https://localhost:<port>/<path>": the certificate names localhost.
  std::string url(std::string_view path) const;
  // The Authorization header of every request, in order ("" for none).
  std::vector<std::string> authorizations();
  // From now on every request is answered with a redirect to `base` followed by its target.
  void RedirectTo(const std::string& base);

 private:
  void handle(const std::filesystem::path& root, const std::string& expected,
              const httplib::Request& req, httplib::Response& res);

  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> authorizations_;
  std::string redirect_;
};

}  // namespace orvctl::testing
