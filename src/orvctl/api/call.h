#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/api/auth_token.h"
#include "orvctl/api/envelope.h"
#include "orvctl/api/run_session.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/error.h"
#include "orvctl/base/http_client.h"
#include "orvctl/base/progress.h"
#include "orvctl/http/multipart.h"

namespace orvctl::api {

// How the run's token travels with a request.
enum class Credential {
  kNone,             // the login exchanges carry their secrets in the body
  kHeader,           // Authorization: the token, with no scheme word (the uploads)
  kHeaderAndCookie,  // the header and the cookie "access_token" (every other request)
};

// What the verbose dump shows of an exchange; nothing is dumped unless the run is verbose.
enum class Dump {
  kNever,        // never, the answer neither (token refreshes, the session check, sync)
  kWhole,        // the request with its body, then the answer
  kWithoutBody,  // the request without its body (a secret's value), then the answer
  kOutline,      // the request with the outline of its multipart body, then the answer
};

// One request to the service.
struct Request {
  std::string method = "GET";
  std::string url;
  // The credential, sent as `credential` says.
  std::string token;
  Credential credential = Credential::kHeaderAndCookie;
  // Sent as the Content-Type header when not empty.
  std::string content_type;
  // The body, unless `stream` is set.
  std::string body;
  // A body streamed while it is sent: announced with `length` when known, else chunked.
  std::shared_ptr<base::BodyReader> stream;
  std::optional<std::uint64_t> length;
  Dump dump = Dump::kWhole;
  // The multipart writer that `stream` is, for Dump::kOutline.
  const http::MultipartWriter* outline = nullptr;
  // HTTP/1.1 only, and no proxy from the environment.
  bool http1_no_proxy = false;
  // Told that the request has ended (Finished), and with `count_sent` of every piece of the
  // streamed body that goes out (Sent); may be null.
  std::shared_ptr<base::ProgressLine> progress;
  bool count_sent = true;
};

// What decides the outcome of an answer once it has been decoded.
enum class Verdict {
  kNone,      // nothing: the caller reads the envelope
  kEnvelope,  // checkStatusCode on the envelope's code and error
  kRefusal,   // an HTTP status or envelope code of 400 or more fails, worded by checkStatusCode
              // (with the code when it is 400 or more, else the HTTP status); anything else passes
  kFailure,   // every answer that gets this far fails: "<failure_prefix>: <error>"
};

// How an answer is read: the HTTP statuses that end a request before its body is read, the
// words around a failure, and what decides the outcome. Each endpoint names one of the rules
// below. Whatever the rule, a failure after an HTTP 401 answer is a failure for want of a login.
struct AnswerRule {
  // HTTP 404 ends the request: "failed to do request: target not found 404".
  bool not_found_fails = true;
  // HTTP 403 ends the request: "failed to do request: orvane is in maintenance mode, ...".
  bool forbidden_is_maintenance = false;
  // HTTP 200 alone is success, and the body of such an answer is not read.
  bool ok_status_succeeds = false;
  // Put before a transport failure and before a body that does not decode, when set.
  const char* transport_prefix = nullptr;
  const char* decode_prefix = nullptr;
  Verdict verdict = Verdict::kEnvelope;
  const char* failure_prefix = nullptr;  // for Verdict::kFailure
};

// The common request: 404 and 403 end it, the envelope decides.
inline constexpr AnswerRule kServiceAnswer{.forbidden_is_maintenance = true};
// The session check: only 404 ends it (a 403 is decoded like any other answer).
inline constexpr AnswerRule kSessionAnswer{};
// Login and token refresh: every status is decoded, and the caller judges the envelope's code
// and the cookies.
inline constexpr AnswerRule kLoginAnswer{.not_found_fails = false,
                                         .transport_prefix = "failed to execute request",
                                         .decode_prefix = "failed to decode response",
                                         .verdict = Verdict::kNone};
// A job's binaries upload: only an answer that says the upload failed stops the job.
inline constexpr AnswerRule kBinariesAnswer{.verdict = Verdict::kRefusal};
// The workspace upload: HTTP 200 is success, any other answer a failure with its error text.
inline constexpr AnswerRule kSyncAnswer{.not_found_fails = false,
                                        .ok_status_succeeds = true,
                                        .transport_prefix = "error sending request",
                                        .decode_prefix = "error unmarshalling response",
                                        .verdict = Verdict::kFailure,
                                        .failure_prefix = "failed to synchronize project"};
// A file-set upload: the caller reads the envelope's code.
inline constexpr AnswerRule kFileSetAnswer{.verdict = Verdict::kNone};
// A poll of a wait for the lab: every answer reaches the caller, who tells a passing failure
// (429, 5xx) from one that ends the wait. Use Exchange; the caller decodes the body.
inline constexpr AnswerRule kPollAnswer{.not_found_fails = false, .verdict = Verdict::kNone};

// An answer: its HTTP status and headers, and the envelope decoded from its body.
template <class T>
struct Answer {
  int status = 0;
  base::Headers headers;
  Response<T> envelope;
};

// Sends `request` through the session's client, dumping it and its answer when the session is
// verbose, and applies the status rules of `rule`. Returns the answer with its body unread.
// Fails with "no HTTP client", the transport's error (a failure of a streamed body included),
// "failed to do request: target not found 404" or the maintenance message.
Result<base::HttpResponse> Exchange(RunSession& session, const base::Deadline& deadline,
                                    Request request, const AnswerRule& rule);

// A body that did not decode, as `rule` words it for an answer of HTTP status `status`.
Error DecodeFailure(const AnswerRule& rule, int status, Error error);
// The outcome of a decoded envelope (code and error text) under `rule`.
Status Judge(const AnswerRule& rule, int status, std::int64_t code, std::string_view error);

// One exchange with the service: Exchange, then (unless HTTP 200 succeeds alone) the body
// decoded into `answer.envelope` (records held as Kept keep their text with RawText::kKeep) and
// judged by the rule. The answer holds whatever was decoded also when this fails. Fails with
// Exchange's errors, the JSON reader's message or the verdict's.
template <class T>
Status Call(RunSession& session, const base::Deadline& deadline, Request request,
            const AnswerRule& rule, Answer<T>& answer, RawText raw = RawText::kDrop) {
  auto response = Exchange(session, deadline, std::move(request), rule);
  if (!response) return Fail(response.error());
  answer.status = response->status;
  answer.headers = std::move(response->headers);
  if (rule.ok_status_succeeds && answer.status == 200) return Ok();
  // The records are read straight from the text: a large answer is never held twice.
  if (auto decoded = DecodeEnvelope(response->body, answer.envelope, raw); !decoded) {
    return Fail(DecodeFailure(rule, answer.status, decoded.error()));
  }
  return Judge(rule, answer.status, answer.envelope.code, answer.envelope.error);
}

// The common request (kServiceAnswer): `body` with `method` to `url`, the token as header and
// cookie and no other header, dumped as `dump` says. `envelope` holds whatever was decoded also
// when this fails. Fails as Call does.
template <class T>
Status HTTPRequest(RunSession& session, const base::Deadline& deadline, std::string_view method,
                   std::string_view url, Response<T>& envelope, const AuthToken& token,
                   std::string_view body = {}, Dump dump = Dump::kWhole) {
  Answer<T> answer;
  auto status = Call(session, deadline,
                     {.method = std::string(method),
                      .url = std::string(url),
                      .token = token.token,
                      .body = std::string(body),
                      .dump = dump},
                     kServiceAnswer, answer);
  envelope = std::move(answer.envelope);
  return status;
}

}  // namespace orvctl::api
