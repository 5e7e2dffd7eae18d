/*
 * Turns a Request into one HTTP exchange and an answer into a Status. Exchange builds the client's
 * request, dumps both sides in a verbose run, sends it and applies the rule's 404 and 403 checks.
 * The Call template then decodes the body and hands the envelope's code and error to Judge, or the
 * reader's error to DecodeFailure. Both of these pass through UnauthorizedAware, so an HTTP 401
 * marks whatever failure they report as a missing login.
 */
#include "orvctl/api/call.h"

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/http/dump.h"

namespace orvctl::api {

// Success needs code 200 or 201 and an empty error text: code 200 with "quota reached" fails with
// that text alone. An envelope without a code arrives as 0 and fails in the default case.
Status checkStatusCode(std::int64_t code, std::string_view error) {
  switch (code) {
    case 200:
    case 201:
      if (error.empty()) return Ok();
      return Fail(std::string(error));
    case 400:
      return Fail(fmt::format("bad request: {}", error));
    case 401:
      // The service's error text is dropped here; callers tell this failure apart by its kind.
      return Fail(Error("please authorize yourself with your credentials", ErrorKind::kNoLogin));
    case 500:
      return Fail(fmt::format("internal server error: {}", error));
    default:
      return Fail(fmt::format("request failed with http status code {}: {}", code, error));
  }
}

// Looks at the envelope's code where UnauthorizedAware looks at the HTTP status. Judge applies
// both for Verdict::kFailure, so a 401 in either place gives kNoLogin.
Error AnswerError(std::int64_t code, std::string message) {
  return Error(std::move(message), code == 401 ? ErrorKind::kNoLogin : ErrorKind::kFailed);
}

// For any other status the error keeps its kind, so a kNoLogin from checkStatusCode survives an
// HTTP 200 answer.
Error UnauthorizedAware(int http_status, const Error& error) {
  return http_status == 401 ? error.WithKind(ErrorKind::kNoLogin) : error;
}

namespace {

// The "Cookie" header value carrying `token` as "access_token"; bytes a cookie value cannot hold
// are dropped, and a value with a blank or comma is quoted.
std::string accessTokenCookie(std::string_view token) {
  // The bytes a cookie value may hold; anything else would end the value or the header early.
  std::string value;
  bool needs_quotes = false;
  for (char c : token) {
    // Without the cast, bytes from 0x80 up would compare as negative where char is signed.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7f || c == '"' || c == ';' || c == '\\') continue;
    needs_quotes |= c == ' ' || c == ',';
    value += c;
  }
  // The quotes go on after the filter, which has removed any quote of the token's own: a;b c ends
  // as "ab c" with just this pair.
  if (needs_quotes) value = "\"" + value + "\"";
  return "access_token=" + value;
}

// Passes a streamed body through, telling `progress` how much of it has gone out.
class CountingBody : public base::BodyReader {
 public:
  CountingBody(std::shared_ptr<base::BodyReader> body, std::shared_ptr<base::ProgressLine> progress,
               std::optional<std::uint64_t> total)
      : body_(std::move(body)), progress_(std::move(progress)), total_(total) {}

  Result<std::size_t> Read(std::span<char> buffer) override {
    auto n = body_->Read(buffer);
    // A failed read and a read of 0 bytes report nothing. Sent gets the running total, not the
    // size of the piece.
    if (n && *n > 0) {
      sent_ += *n;
      progress_->Sent(sent_, total_);
    }
    return n;
  }

 private:
  std::shared_ptr<base::BodyReader> body_;
  std::shared_ptr<base::ProgressLine> progress_;
  std::optional<std::uint64_t> total_;
  std::uint64_t sent_ = 0;
};

// Moves the method, URL, content type, body and stream out of `request`, so Exchange must not read
// those afterwards. The dump choice, outline and progress stay in place for it.
base::HttpRequest httpRequest(Request& request) {
  base::HttpRequest http;
  http.method = std::move(request.method);
  http.url = std::move(request.url);
  if (!request.content_type.empty()) {
    http.headers.emplace_back("Content-Type", std::move(request.content_type));
  }
  // No other header: the service does not want a Content-Type on its JSON requests.
  if (request.credential != Credential::kNone) {
    http.headers.emplace_back("Authorization", request.token);
  }
  if (request.credential == Credential::kHeaderAndCookie) {
    http.headers.emplace_back("Cookie", accessTokenCookie(request.token));
  }
  http.body = std::move(request.body);
  if (request.stream) {
    // Without a progress line or with count_sent off, the stream goes out unwrapped, and a
    // progress line hears only Finished, from Exchange.
    http.stream = request.progress && request.count_sent
                      ? std::make_shared<CountingBody>(std::move(request.stream), request.progress,
                                                       request.length)
                      : std::move(request.stream);
    http.stream_length = request.length;
  }
  http.force_http1 = request.http1_no_proxy;
  http.no_proxy = request.http1_no_proxy;
  return http;
}

Status dumpRequest(const base::Env& env, const base::HttpRequest& http, const Request& request) {
  switch (request.dump) {
    case Dump::kNever:
      return Ok();
    case Dump::kWhole:
      return http::DumpRequest(env, http, true);
    case Dump::kWithoutBody:
      return http::DumpRequest(env, http, false);
    case Dump::kOutline:
      // With no outline to print, the dump falls back to the request without its body.
      if (request.outline == nullptr) return http::DumpRequest(env, http, false);
      return http::DumpMultipartRequest(env, http, *request.outline);
  }
  return Ok();
}

// A null prefix, the default in AnswerRule, leaves the error as it is.
Error withPrefix(const char* prefix, Error error) {
  return prefix != nullptr ? Wrap(prefix, std::move(error)) : error;
}

}  // namespace

Result<base::HttpResponse> Exchange(RunSession& session, const base::Deadline& deadline,
                                    Request request, const AnswerRule& rule) {
  const base::Env& env = session.env();
  // Worded like a transport failure, with the rule's transport prefix.
  if (session.http() == nullptr) {
    return Fail(withPrefix(rule.transport_prefix, Error("no HTTP client")));
  }
  bool dumped = session.verbose() && request.dump != Dump::kNever;
  auto progress = request.progress;
  base::HttpRequest http = httpRequest(request);
  if (dumped) {
    // A failed dump ends the exchange before anything is sent.
    if (auto done = dumpRequest(env, http, request); !done) return Fail(done.error());
  }
  auto response = session.http()->Do(http, deadline);
  // Comes before the result is looked at, so a failed transfer ends the progress line too, and
  // ahead of the answer's dump.
  if (progress) progress->Finished();
  if (!response) return Fail(withPrefix(rule.transport_prefix, response.error()));
  if (dumped) {
    if (auto done = http::DumpResponse(env, *response, true); !done) return Fail(done.error());
  }
  // The status checks follow the dump, so a verbose run still shows the 404 or 403 answer that
  // ends the request.
  if (rule.not_found_fails && response->status == 404) {
    return Fail(fmt::format("failed to do request: target not found {}", response->status));
  }
  if (rule.forbidden_is_maintenance && response->status == 403) {
    return Fail(
        "failed to do request: orvane is in maintenance mode, you can only do read only requests");
  }
  return response;
}

// A body of "<html>" under HTTP 401 keeps the JSON reader's message but gets the kind kNoLogin.
Error DecodeFailure(const AnswerRule& rule, int status, Error error) {
  return UnauthorizedAware(status, withPrefix(rule.decode_prefix, std::move(error)));
}

Status Judge(const AnswerRule& rule, int status, std::int64_t code, std::string_view error) {
  switch (rule.verdict) {
    case Verdict::kNone:
      return Ok();
    case Verdict::kEnvelope:
      // Only the envelope's code is checked, not the HTTP status: code 200 inside an HTTP 500
      // answer passes.
      if (auto checked = checkStatusCode(code, error); !checked) {
        return Fail(UnauthorizedAware(status, checked.error()));
      }
      return Ok();
    case Verdict::kRefusal:
      // An answer that says the request failed ends it; any other is taken as it comes,
      // whatever its code.
      if (status >= 400 || code >= 400) {
        // The envelope's code goes first: HTTP 200 with code 500 is worded as 500, while HTTP 507
        // without a code is worded as 507. Either way the number is at least 400, which
        // checkStatusCode never lets pass, so `refused` holds an error.
        auto refused = checkStatusCode(code >= 400 ? code : status, error);
        return Fail(UnauthorizedAware(status, refused.error()));
      }
      return Ok();
    case Verdict::kFailure:
      // A rule with this verdict must set failure_prefix, which goes into the text without a null
      // check.
      return Fail(UnauthorizedAware(
          status, AnswerError(code, fmt::format("{}: {}", rule.failure_prefix, error))));
  }
  return Ok();
}

}  // namespace orvctl::api
