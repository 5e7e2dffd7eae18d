#pragma once

#include <cstddef>
#include <memory>

#include "orvctl/base/http_client.h"

namespace orvctl::service {

// The largest answer body read into memory. Envelopes of the service are a few kilobytes, long
// lists some hundred; 8 MiB is far beyond any of them and still bounds what a broken or hostile
// server can make the program hold.
inline constexpr std::size_t kMaxResponseBody = std::size_t{8} << 20;

// The HTTP client on libcurl: TLS verified against the system's trust store, proxies from the
// standard environment variables, redirects followed (at most 10) without sending the
// Authorization or Cookie header to another host, scheme or port, and no time limit beyond
// the caller's deadline. A request with a body follows redirects only within its scheme, host
// and port, and fails naming the redirect otherwise. An answer body larger than
// kMaxResponseBody ends the transfer with "response body exceeds 8388608 bytes".
std::shared_ptr<base::HttpClient> NewCurlClient();

}  // namespace orvctl::service
