#pragma once

#include <memory>

#include "orvctl/base/http_client.h"

namespace orvctl::service {

// The HTTP client on libcurl: TLS verified against the system's trust store, proxies from the
// standard environment variables, redirects followed (at most 10) without sending the
// Authorization or Cookie header to another host, scheme or port, and no time limit beyond
// the caller's deadline.
std::shared_ptr<base::HttpClient> NewCurlClient();

}  // namespace orvctl::service
