#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/http_client.h"
#include "orvctl/service/multipart.h"
#include "orvctl/service/request.h"

namespace orvctl::service {

// Which client carries a streamed request.
enum class Transport {
  kDefault,       // as every other request: proxies from the environment, HTTP/2 where offered
  kHttp1NoProxy,  // HTTP/1.1 only, and no proxy taken from the environment
};

// Watches a streamed body go out: the place for a progress line. Both calls come from the
// thread that sends the request.
class UploadProgress {
 public:
  virtual ~UploadProgress() = default;
  // `sent` bytes of the body have been handed to the transport so far, of `total` when the
  // request announces its length.
  virtual void Sent(std::uint64_t /*sent*/, std::optional<std::uint64_t> /*total*/) {}
  // The request has ended, with an answer or an error, and nothing of it is printed yet.
  virtual void Finished() {}
};

// A request whose body is streamed while it is sent, and how it differs from the others.
struct StreamRequest {
  std::string method = "POST";
  std::string url;
  std::string content_type;
  std::shared_ptr<base::BodyReader> body;
  // Announced beforehand when known; otherwise the body is sent chunked.
  std::optional<std::uint64_t> length;
  Transport transport = Transport::kDefault;
  // The multipart writer that `body` is, for the verbose dump: the request is dumped with its
  // outline and the answer whole. nullptr: nothing of this exchange is ever dumped.
  const MultipartWriter* dump_outline = nullptr;
  // Whether HTTP 404 ends the request with "failed to do request: target not found 404".
  bool not_found_fails = true;
  // Told of the body's progress and of the request's end; may be null.
  std::shared_ptr<UploadProgress> progress;
};

// Sends `request` with the token as the whole Authorization value beside its Content-Type, and
// no cookie. Returns the answer, whatever its status but 404 (with not_found_fails). Fails with
// "no HTTP client", the transport's error (a failure of the body included), a dump's error or
// the not-found message.
Result<base::HttpResponse> SendStream(const base::Env& env, const base::Deadline& deadline,
                                      bool verbose, const AuthToken& token, StreamRequest request);

}  // namespace orvctl::service
