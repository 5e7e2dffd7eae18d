#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "orvctl/base/env.h"
#include "orvctl/base/http_client.h"

namespace orvctl::http {

// The largest answer body read into memory. Envelopes of the service are a few kilobytes, but
// honest listings grow with an organisation: 100,000 workflows are about 10 MB, and a record may
// carry a large field the program never reads. 64 MiB leaves room for several times the largest
// real answer, while it still bounds what a broken or hostile server can make the program hold
// (reading an answer takes a few times its size).
inline constexpr std::size_t kMaxResponseBody = std::size_t{64} << 20;

// What the client takes from the environment beyond what libcurl reads itself.
struct CurlSettings {
  // The certificate authorities to trust instead of the system's: a PEM file (SSL_CERT_FILE)
  // and a hashed directory (SSL_CERT_DIR); empty for the system's.
  std::string ca_file;
  std::string ca_dir;
  // The proxy for http:// URLs from the upper-case HTTP_PROXY, which libcurl does not read;
  // empty when unset.
  std::string http_proxy;
  // Consulted before each option is handed to libcurl, with the option's number; a result other
  // than 0 stands for libcurl's refusal of that option. Only tests set it.
  std::function<int(int option)> refuse_option;
};

// SSL_CERT_FILE, SSL_CERT_DIR and HTTP_PROXY of `env`. HTTP_PROXY is left out while
// REQUEST_METHOD is set (a CGI program's HTTP_PROXY can come from a request's "Proxy" header).
CurlSettings CurlSettingsFromEnv(const base::Env& env);

// The HTTP client on libcurl: TLS verified against the system's trust store (or the authorities
// of `settings`), proxies from the standard environment variables, redirects followed (at most
// 10) without sending the Authorization or Cookie header to another host, scheme or port, and no
// time limit beyond the caller's deadline; a deadline that is cancelled ends its transfer within
// about a second with "context canceled". A request with a body follows redirects only within
// its scheme, host and port, and fails naming the redirect otherwise. An answer body larger than
// kMaxResponseBody ends the transfer with "response body exceeds 67108864 bytes". An option that
// libcurl refuses fails the request naming the option.
//
// The client keeps its connections, resolved names and TLS sessions for its lifetime, so later
// requests to the same server reuse the open connection. Requests that ask for HTTP/1.1 only or
// no proxy use a connection of their own, never one opened for the others. A GET that finds its
// kept connection closed by the server is sent again on a new one. A request of any other method
// is sent at most once: it goes out on a connection idle for at most a second, else on a new one,
// and when the connection ends before an answer it fails saying that the service may have carried
// it out.
std::shared_ptr<base::HttpClient> NewCurlClient(CurlSettings settings = {});

}  // namespace orvctl::http
