#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvctl/base/deadline.h"
#include "orvctl/base/error.h"

namespace orvctl::base {

// Header fields in the order they are sent or were received; a name may repeat (Set-Cookie).
using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (any letter case), or nullopt.
std::optional<std::string> HeaderValue(const Headers& headers, std::string_view name);
// Every value of the headers named `name` (any letter case), in order.
std::vector<std::string> HeaderValues(const Headers& headers, std::string_view name);

// How long a Retry-After header value asks to wait from `now`: delay seconds ("120") or an
// HTTP date ("Fri, 31 Dec 1999 23:59:59 GMT"), a date in the past giving zero. nullopt for any
// other text.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

// A body produced while it is sent, of unknown length.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Fills the front of `buffer`; returns the count written, 0 at the end of the body, or the
  // error that stops the request.
  virtual Result<std::size_t> Read(std::span<char> buffer) = 0;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  // The body, unless `stream` is set.
  std::string body;
  // A streamed body: sent with chunked transfer encoding and no length, unless
  // `stream_length` announces its length; a stream that ends before or runs past the announced
  // length must fail instead.
  std::shared_ptr<BodyReader> stream;
  std::optional<std::uint64_t> stream_length;
  // Speak HTTP/1.1 only, never HTTP/2.
  bool force_http1 = false;
  // Ignore the proxy variables of the environment.
  bool no_proxy = false;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // "OK", "Not Found"; may be empty
  Headers headers;
  std::string body;
};

// Sends requests. NewCurlClient (curl_client.h) is the real one; tests may substitute a stub.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends `request` and returns the final response after redirects, whatever its status. Fails
  // for a transport error, a body stream error, or when `deadline` passes or is cancelled (also
  // before sending).
  virtual Result<HttpResponse> Do(const HttpRequest& request, const Deadline& deadline) = 0;
};

}  // namespace orvctl::base
