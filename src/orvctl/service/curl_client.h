#pragma once

#include <cstddef>
#include <memory>

#include "orvctl/base/http_client.h"

namespace orvctl::service {

// The largest answer body read into memory. Envelopes of the service are a few kilobytes, but
// honest listings grow with an organisation: 100,000 workflows are about 10 MB, and a record may
// carry a large field the program never reads. 64 MiB leaves room for several times the largest
// real answer, while it still bounds what a broken or hostile server can make the program hold
// (reading an answer takes a few times its size).
inline constexpr std::size_t kMaxResponseBody = std::size_t{64} << 20;

// The HTTP client on libcurl: TLS verified against the system's trust store, proxies from the
// standard environment variables, redirects followed (at most 10) without sending the
// Authorization or Cookie header to another host, scheme or port, and no time limit beyond
// the caller's deadline. A request with a body follows redirects only within its scheme, host
// and port, and fails naming the redirect otherwise. An answer body larger than
// kMaxResponseBody ends the transfer with "response body exceeds 67108864 bytes".
std::shared_ptr<base::HttpClient> NewCurlClient();

}  // namespace orvctl::service
