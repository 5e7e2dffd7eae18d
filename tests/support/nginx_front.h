#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/support/fake_service.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {

// One line of the front end's access log: a request as nginx received it from the client.
struct FrontRequest {
  std::string connection;  // nginx's serial number of the client connection
  std::string protocol;    // "HTTP/2.0", "HTTP/1.1"
  std::string method;
  std::string target;  // path and query as sent
  int status = 0;      // as answered to the client
};

// What the front end is told besides its defaults.
struct FrontOptions {
  // nginx's keepalive_requests: how many requests a client connection (or HTTP/2 connection)
  // carries before nginx closes it; nginx's own default when not given.
  std::optional<int> keepalive_requests;
};

// Debian's nginx, started as a child on 127.0.0.1 at a free port, in front of `service`: TLS with
// `tls` (a certificate for 127.0.0.1), HTTP/2 offered through ALPN, every request passed on to
// the service over plain HTTP. Its configuration, pid file, logs and temporary files live in a
// folder of its own, so it needs no system folder and no rights. Throws std::runtime_error, with
// the reason, when nginx is not installed or does not start within a few seconds.
class NginxFront {
 public:
  NginxFront(const FakeService& service, const TlsFiles& tls, FrontOptions options = {});
  ~NginxFront();
  NginxFront(const NginxFront&) = delete;
  NginxFront& operator=(const NginxFront&) = delete;

  // "https://127.0.0.1:<port>".
  std::string url() const;

  // The requests nginx has logged so far, in order. Waits up to a few seconds for at least
  // `at_least` of them: nginx logs a request just after its answer went out, so a client can see
  // the answer a moment before the line is written.
  std::vector<FrontRequest> requests(size_t at_least = 0) const;

  // Stops nginx and waits for it to end, killing it when it takes too long (also done by the
  // destructor).
  void Stop();

 private:
  // Writes the configuration for `port` and starts nginx; false when nginx ended at once
  // because another process took the port first. `http2_on`: HTTP/2 is turned on by its own
  // directive rather than by the listen line.
  bool start(int port, const std::string& proxied, bool http2_on, const TlsFiles& tls,
             const FrontOptions& options);

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace orvctl::testing
