#include "orvctl/http/curl_client.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"

namespace orvctl::http {

namespace {

// libcurl's global set-up, once per process, before the first handle.
Status initLibcurl() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    return Fail(fmt::format("libcurl's global set-up failed: {}", curl_easy_strerror(code)));
  }
  return Ok();
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// State shared with the callbacks of one transfer.
struct Transfer {
  base::HttpResponse response;
  base::BodyReader* stream = nullptr;
  std::optional<Error> stream_error;
  bool body_too_large = false;
  // The request may change something on the service, so it must not go out twice.
  bool changes = false;
  // The request has gone out (it passed onPrerequest), and a status line has come back since it
  // last did.
  bool sent = false;
  bool answer_began = false;
  // libcurl was about to send the request once more (after the connection it used ended) and
  // was stopped.
  bool resend_refused = false;
  // The request's deadline, for its cancel flag.
  const base::Deadline* deadline = nullptr;
};

// The most redirects one request follows.
constexpr long kMaxRedirects = 10;

// Errors name the request the way users know it from other tools: `Post "https://...": cause`.
std::string operation(std::string_view method) {
  std::string op = base::ToLower(method);
  if (!op.empty() && op[0] >= 'a' && op[0] <= 'z') op[0] = static_cast<char>(op[0] - 'a' + 'A');
  return op;
}

std::unexpected<Error> requestFailure(const base::HttpRequest& request, std::string_view cause) {
  return Fail(fmt::format("{} {}: {}", operation(request.method),
                          base::Quote(base::RedactURL(request.url)), cause));
}

bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= ' ' || c >= 0x7f || c == ':') return false;
  }
  return true;
}

bool validHeaderValue(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Takes the status line of each response as it arrives (after an interim 100 or a followed
// redirect a new one begins): its reason phrase is not among the headers libcurl keeps. The
// headers themselves are read from libcurl once the transfer is done (receivedHeaders).
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  if (!line.starts_with("HTTP/")) return length;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Whatever an earlier response of the transfer left goes.
  transfer->response = base::HttpResponse{};
  transfer->answer_began = true;
  auto first_space = line.find(' ');
  if (first_space == std::string_view::npos) return length;
  auto rest = line.substr(first_space + 1);
  if (auto second_space = rest.find(' '); second_space != std::string_view::npos) {
    transfer->response.reason = std::string(base::TrimSpace(rest.substr(second_space + 1)));
  }
  return length;
}

// The status and the headers of the last response of the transfer, in the order received.
void receivedHeaders(CURL* easy, base::HttpResponse& response) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  response.headers.clear();
  curl_header* previous = nullptr;
  while (curl_header* header = curl_easy_nextheader(easy, CURLH_HEADER, -1, previous)) {
    response.headers.emplace_back(header->name, header->value);
    previous = header;
  }
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  if (length > kMaxResponseBody - transfer->response.body.size()) {
    // Returning less than was given makes libcurl end the transfer at once.
    transfer->body_too_large = true;
    return 0;
  }
  std::string& body = transfer->response.body;
  if (body.empty()) {
    // Room for an answer that announces its length is made at once: grown by doubling, a long
    // body would be held twice while it moves.
    auto announced = base::HeaderValue(transfer->response.headers, "Content-Length");
    std::size_t announced_size = 0;
    if (announced &&
        std::from_chars(announced->data(), announced->data() + announced->size(), announced_size)
                .ec == std::errc() &&
        announced_size <= kMaxResponseBody) {
      body.reserve(announced_size);
    }
  }
  body.append(data, length);
  return length;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  auto read = transfer->stream->Read(std::span<char>(buffer, size * count));
  if (!read) {
    transfer->stream_error = read.error();
    return CURL_READFUNC_ABORT;
  }
  return *read;
}

// Called each time the request is about to go out on a connection: once, or again after a
// followed redirect, or when libcurl sends it once more because the connection it was written to
// (a kept one) ended without an answer. Only the last is refused, and only for a request that
// changes something: the service may have read it whole and acted on it before the connection
// ended. A body streamed from a reader cannot start again anyway: with no seek callback libcurl
// fails such a resend with CURLE_SEND_FAIL_REWIND, sometimes before it gets here.
int onPrerequest(void* user, char* /*remote_ip*/, char* /*local_ip*/, int /*remote_port*/,
                 int /*local_port*/) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->changes && transfer->sent && !transfer->answer_began) {
    transfer->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  transfer->sent = true;
  transfer->answer_began = false;
  return CURL_PREREQFUNC_OK;
}

// Called by libcurl while a transfer runs, also while nothing moves (at least once a second): a
// transfer whose deadline has been cancelled ends at once instead of waiting for its answer.
int onProgress(void* user, curl_off_t /*download_total*/, curl_off_t /*downloaded*/,
               curl_off_t /*upload_total*/, curl_off_t /*uploaded*/) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->deadline->Cancelled() ? 1 : 0;
}

// The header lines for libcurl: the request's headers as given, then blanks that keep libcurl
// from adding its own Accept, Expect and (for bodies) a form Content-Type. Fails for a name or
// value that would break the header block.
Result<HeaderList> headerLines(const base::HttpRequest& request) {
  std::vector<std::string> lines;
  bool has_content_type = false, has_accept = false, has_expect = false;
  for (const auto& [name, value] : request.headers) {
    if (!validHeaderName(name)) {
      return requestFailure(request,
                            fmt::format("invalid header field name {}", base::Quote(name)));
    }
    if (!validHeaderValue(value)) {
      return requestFailure(request,
                            fmt::format("invalid header field value for {}", base::Quote(name)));
    }
    std::string lower = base::ToLower(name);
    has_content_type |= lower == "content-type";
    has_accept |= lower == "accept";
    has_expect |= lower == "expect";
    // "Name;" is libcurl's spelling of a header with an empty value.
    std::string line = name;
    line += value.empty() ? ";" : ": ";
    line += value;
    lines.push_back(std::move(line));
  }
  if (!has_content_type) lines.emplace_back("Content-Type:");
  if (!has_accept) lines.emplace_back("Accept:");
  if (!has_expect) lines.emplace_back("Expect:");
  HeaderList headers;
  for (const auto& line : lines) {
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer == nullptr) return requestFailure(request, "out of memory");
    // The list keeps its head once it has one; take ownership of the first node only.
    if (!headers) headers.reset(longer);
  }
  return headers;
}

bool hasBody(const base::HttpRequest& request) {
  return request.stream != nullptr || !request.body.empty();
}

// Whether the service may change something on `request`: every method but GET. Such a request is
// sent at most once.
bool changesSomething(const base::HttpRequest& request) { return request.method != "GET"; }

// The longest a connection may have been idle for a request that changes something to go out on
// it. A server closes an idle connection when its keep-alive time runs out; a request written
// just then is lost with it, and for such a request that is an error. Servers keep idle
// connections for many seconds, so one idle for a second is safe to use.
constexpr auto kMaxIdleForChange = std::chrono::seconds(1);

// Whether two absolute URLs share scheme, host and port (default ports filled in).
bool sameOrigin(const std::string& a, const std::string& b) {
  struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
  };
  auto origin = [](const std::string& text) -> std::optional<std::string> {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
      return std::nullopt;
    }
    std::string parts;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
      char* value = nullptr;
      if (curl_url_get(url.get(), part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK) {
        return std::nullopt;
      }
      parts += base::ToLower(value);
      parts += '\n';
      curl_free(value);
    }
    return parts;
  };
  auto first = origin(a);
  return first && first == origin(b);
}

// Hands options to libcurl and keeps the first refusal; the options after it are not set.
class OptionSetter {
 public:
  OptionSetter(CURL* handle, const std::function<int(int)>& refuse)
      : handle_(handle), refuse_(refuse) {}

  template <typename Value>
  void operator()(CURLoption option, std::string_view name, Value value) {
    if (failure_) return;
    CURLcode code = CURLE_OK;
    if (refuse_) code = static_cast<CURLcode>(refuse_(static_cast<int>(option)));
    if (code == CURLE_OK) code = curl_easy_setopt(handle_, option, value);
    if (code != CURLE_OK) {
      failure_ = fmt::format("libcurl refused the option {}: {}", name, curl_easy_strerror(code));
    }
  }

  // The refusal, if any.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  CURL* handle_;
  const std::function<int(int)>& refuse_;
  std::optional<std::string> failure_;
};

// An option and its name, for the message when libcurl refuses it.
#define ORVCTL_OPTION(option) option, #option

bool isPlainHttp(std::string_view url) {
  return base::ToLower(base::SplitURL(url).scheme) == "http";
}

// The options every transfer gets: address, redirects, TLS checks, identity, callbacks, proxy.
void setCommonOptions(OptionSetter& set, const CurlSettings& settings,
                      const base::HttpRequest& request, curl_slist* headers, Transfer& transfer,
                      char* error_text) {
  set(ORVCTL_OPTION(CURLOPT_URL), request.url.c_str());
  set(ORVCTL_OPTION(CURLOPT_ERRORBUFFER), error_text);
  set(ORVCTL_OPTION(CURLOPT_NOSIGNAL), 1L);
  // The path is sent as built: newer libcurl releases also squash escaped dot segments ("%2E%2E"),
  // which would let a name from the service climb out of its place in the URL.
  set(ORVCTL_OPTION(CURLOPT_PATH_AS_IS), 1L);
  // An older libcurl without these options would otherwise follow a Location to any scheme it
  // speaks (file, ftp, ...); refusing them fails the request.
  set(ORVCTL_OPTION(CURLOPT_PROTOCOLS_STR), "http,https");
  set(ORVCTL_OPTION(CURLOPT_REDIR_PROTOCOLS_STR), "http,https");
  // A request with a body follows redirects itself (followRedirects), so that its body never
  // travels to another origin.
  set(ORVCTL_OPTION(CURLOPT_FOLLOWLOCATION), hasBody(request) ? 0L : 1L);
  set(ORVCTL_OPTION(CURLOPT_MAXREDIRS), kMaxRedirects);
  // An answer that announces its size is refused before any of it is read.
  set(ORVCTL_OPTION(CURLOPT_MAXFILESIZE_LARGE), static_cast<curl_off_t>(kMaxResponseBody));
  // Custom Authorization and Cookie headers stay with the first host, scheme and port. This is
  // libcurl's default since 7.83; it is set here so that no later default can change it.
  set(ORVCTL_OPTION(CURLOPT_UNRESTRICTED_AUTH), 0L);
  set(ORVCTL_OPTION(CURLOPT_SSL_VERIFYPEER), 1L);
  set(ORVCTL_OPTION(CURLOPT_SSL_VERIFYHOST), 2L);
  if (!settings.ca_file.empty()) set(ORVCTL_OPTION(CURLOPT_CAINFO), settings.ca_file.c_str());
  if (!settings.ca_dir.empty()) set(ORVCTL_OPTION(CURLOPT_CAPATH), settings.ca_dir.c_str());
  set(ORVCTL_OPTION(CURLOPT_USERAGENT), "orvctl");
  set(ORVCTL_OPTION(CURLOPT_HTTPHEADER), headers);
  set(ORVCTL_OPTION(CURLOPT_HEADERFUNCTION), onHeader);
  set(ORVCTL_OPTION(CURLOPT_HEADERDATA), &transfer);
  set(ORVCTL_OPTION(CURLOPT_WRITEFUNCTION), onBody);
  set(ORVCTL_OPTION(CURLOPT_WRITEDATA), &transfer);
  set(ORVCTL_OPTION(CURLOPT_PREREQFUNCTION), onPrerequest);
  set(ORVCTL_OPTION(CURLOPT_PREREQDATA), &transfer);
  // A proxy's answer to CONNECT, which opens every new connection through it to an https://
  // service, is no answer of the service: onHeader must not take it for one.
  set(ORVCTL_OPTION(CURLOPT_SUPPRESS_CONNECT_HEADERS), 1L);
  if (transfer.changes) {
    // The client replaces a transport idle longer (CurlClient::transportFor); this covers a
    // connection left idle while the transport served another host. libcurl counts whole
    // seconds here in older releases (idle 1.9 s passes) and milliseconds in newer ones, where
    // 0 turns the check off: 1 keeps it on in both.
    set(ORVCTL_OPTION(CURLOPT_MAXAGE_CONN),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::seconds>(kMaxIdleForChange).count()));
  }
  if (request.force_http1) {
    set(ORVCTL_OPTION(CURLOPT_HTTP_VERSION), static_cast<long>(CURL_HTTP_VERSION_1_1));
  }
  if (request.no_proxy) {
    // An empty proxy turns proxies off, the environment's included.
    set(ORVCTL_OPTION(CURLOPT_PROXY), "");
  } else if (!settings.http_proxy.empty() && isPlainHttp(request.url)) {
    // libcurl still leaves out the hosts that no_proxy or NO_PROXY name.
    set(ORVCTL_OPTION(CURLOPT_PROXY), settings.http_proxy.c_str());
  }
}

// The method and the body: streamed, none, or the whole text.
void setMethodAndBody(OptionSetter& set, const base::HttpRequest& request, Transfer& transfer) {
  const std::string& method = request.method;
  if (request.stream) {
    // A POST of unknown size goes out chunked over HTTP/1.1; a known one with Content-Length.
    transfer.stream = request.stream.get();
    set(ORVCTL_OPTION(CURLOPT_POST), 1L);
    set(ORVCTL_OPTION(CURLOPT_READFUNCTION), onRead);
    set(ORVCTL_OPTION(CURLOPT_READDATA), &transfer);
    set(ORVCTL_OPTION(CURLOPT_POSTFIELDSIZE_LARGE),
        request.stream_length ? static_cast<curl_off_t>(*request.stream_length)
                              : static_cast<curl_off_t>(-1));
    if (method != "POST") set(ORVCTL_OPTION(CURLOPT_CUSTOMREQUEST), method.c_str());
  } else if (method == "GET" && request.body.empty()) {
    set(ORVCTL_OPTION(CURLOPT_HTTPGET), 1L);
  } else if (method == "HEAD") {
    set(ORVCTL_OPTION(CURLOPT_NOBODY), 1L);
  } else if (!request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
    set(ORVCTL_OPTION(CURLOPT_POSTFIELDS), request.body.data());
    set(ORVCTL_OPTION(CURLOPT_POSTFIELDSIZE_LARGE), static_cast<curl_off_t>(request.body.size()));
    if (method != "POST") set(ORVCTL_OPTION(CURLOPT_CUSTOMREQUEST), method.c_str());
  } else {
    set(ORVCTL_OPTION(CURLOPT_CUSTOMREQUEST), method.c_str());
  }
}

// The time left before `deadline`, as libcurl's whole-transfer timeout, and its cancel flag
// watched while the transfer runs.
void setTimeout(OptionSetter& set, const base::Deadline& deadline, Transfer& transfer) {
  if (auto left = deadline.Remaining()) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*left).count();
    set(ORVCTL_OPTION(CURLOPT_TIMEOUT_MS), static_cast<long>(std::max<long long>(ms, 1)));
  }
  if (deadline.Cancellable()) {
    transfer.deadline = &deadline;
    set(ORVCTL_OPTION(CURLOPT_XFERINFOFUNCTION), onProgress);
    set(ORVCTL_OPTION(CURLOPT_XFERINFODATA), &transfer);
    set(ORVCTL_OPTION(CURLOPT_NOPROGRESS), 0L);
  }
}

#undef ORVCTL_OPTION

// Whether `code` says that the connection ended under a request: closed or reset while it was
// sent or before any answer came, or (over HTTP/2) its stream reset.
bool connectionEnded(CURLcode code) {
  switch (code) {
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

// The outcome of a finished transfer: the body stream's error first, then the deadline, then
// libcurl's own error text.
Result<base::HttpResponse> outcome(const base::HttpRequest& request, const base::Deadline& deadline,
                                   CURLcode code, Transfer& transfer, const char* error_text) {
  if (transfer.stream_error) {
    return FailWrap(
        fmt::format("{} {}", operation(request.method), base::Quote(base::RedactURL(request.url))),
        *transfer.stream_error);
  }
  if (transfer.body_too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return requestFailure(request, fmt::format("response body exceeds {} bytes", kMaxResponseBody));
  }
  if (code == CURLE_ABORTED_BY_CALLBACK && deadline.Cancelled()) {
    return requestFailure(request, "context canceled");
  }
  if (code == CURLE_OPERATION_TIMEDOUT && deadline.has_limit()) {
    return requestFailure(request, "context deadline exceeded");
  }
  if (transfer.changes && transfer.sent && !transfer.answer_began &&
      (transfer.resend_refused || connectionEnded(code))) {
    return requestFailure(request,
                          "the connection ended before the service answered; the service may "
                          "have carried out the request, so check it before running the command "
                          "again");
  }
  if (code != CURLE_OK) {
    return requestFailure(request, error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
  }
  return std::move(transfer.response);
}

class CurlClient : public base::HttpClient {
 public:
  explicit CurlClient(CurlSettings settings) : settings_(std::move(settings)) {}

  Result<base::HttpResponse> Do(const base::HttpRequest& request,
                                const base::Deadline& deadline) override {
    if (auto ready = initLibcurl(); !ready) return requestFailure(request, ready.error().message());
    // The handles serve one transfer at a time.
    std::lock_guard lock(mutex_);
    if (!hasBody(request)) return perform(request, deadline);
    return followRedirects(request, deadline);
  }

 private:
  // A handle and when its last transfer ended.
  struct Transport {
    EasyHandle easy;
    std::chrono::steady_clock::time_point idle_since;
  };

  // The transport that sends `request`, its handle made on first use. A handle keeps its
  // connections, resolved names and TLS sessions from one transfer to the next; the requests that
  // want HTTP/1.1 only or no proxy get one of their own, so that they never ride on a connection
  // opened for the others. A request that changes something gets a new handle, and so a fresh
  // connection, when the last transfer ended longer than kMaxIdleForChange ago.
  Transport& transportFor(const base::HttpRequest& request) {
    Transport& transport = request.force_http1 || request.no_proxy ? own_transport_ : shared_;
    if (transport.easy && changesSomething(request) &&
        std::chrono::steady_clock::now() - transport.idle_since > kMaxIdleForChange) {
      transport.easy.reset();
    }
    if (!transport.easy) transport.easy.reset(curl_easy_init());
    return transport;
  }

  // One transfer; libcurl follows redirects only for requests without a body.
  Result<base::HttpResponse> perform(const base::HttpRequest& request,
                                     const base::Deadline& deadline,
                                     std::string* redirect_url = nullptr) {
    if (deadline.Cancelled()) return requestFailure(request, "context canceled");
    if (deadline.Expired()) return requestFailure(request, "context deadline exceeded");
    Transport& transport = transportFor(request);
    CURL* easy = transport.easy.get();
    if (easy == nullptr) return requestFailure(request, "cannot create a transfer handle");
    auto headers = headerLines(request);
    if (!headers) return Fail(headers.error());
    Transfer transfer;
    transfer.changes = changesSomething(request);
    char error_text[CURL_ERROR_SIZE] = {};
    // The options of the last transfer go; its connections stay.
    curl_easy_reset(easy);
    OptionSetter set(easy, settings_.refuse_option);
    setCommonOptions(set, settings_, request, headers->get(), transfer, error_text);
    setMethodAndBody(set, request, transfer);
    setTimeout(set, deadline, transfer);
    if (set.failure()) {
      curl_easy_reset(easy);
      return requestFailure(request, *set.failure());
    }
    CURLcode code = curl_easy_perform(easy);
    transport.idle_since = std::chrono::steady_clock::now();
    if (redirect_url != nullptr && code == CURLE_OK) {
      char* target = nullptr;
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
      *redirect_url = target != nullptr ? target : "";
    }
    if (code == CURLE_OK) receivedHeaders(easy, transfer.response);
    auto result = outcome(request, deadline, code, transfer, error_text);
    // The handle must not keep pointers into this call (headers, buffers, callbacks' state).
    curl_easy_reset(easy);
    return result;
  }

  // Sends a request with a body, following redirects within its own scheme, host and port only:
  // the body (a login's password, say) must not be replayed to whatever origin a Location names.
  // 301, 302 and 303 turn the request into a GET without body, as browsers and other clients do.
  Result<base::HttpResponse> followRedirects(base::HttpRequest request,
                                             const base::Deadline& deadline) {
    for (long redirects = 0;; ++redirects) {
      std::string target;
      auto response = perform(request, deadline, &target);
      if (!response || target.empty()) return response;
      int status = response->status;
      if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
        return response;
      }
      if (redirects == kMaxRedirects) {
        return requestFailure(request, fmt::format("stopped after {} redirects", kMaxRedirects));
      }
      if (!sameOrigin(request.url, target)) {
        return requestFailure(
            request, fmt::format("refusing to follow the redirect to {} with the request body: it "
                                 "leads to another origin",
                                 base::Quote(base::RedactURL(target))));
      }
      if (status == 301 || status == 302 || status == 303) {
        if (request.method != "HEAD") request.method = "GET";
        request.body.clear();
        request.stream.reset();
        std::erase_if(request.headers, [](const auto& header) {
          return base::ToLower(header.first) == "content-type";
        });
      } else if (request.stream) {
        return requestFailure(
            request, fmt::format("cannot send a streamed body again after the redirect to {}",
                                 base::Quote(base::RedactURL(target))));
      }
      request.url = std::move(target);
      if (!hasBody(request)) return perform(request, deadline);
    }
  }

  CurlSettings settings_;
  std::mutex mutex_;
  Transport shared_;
  Transport own_transport_;
};

}  // namespace

CurlSettings CurlSettingsFromEnv(const base::Env& env) {
  CurlSettings settings;
  settings.ca_file = env.Getenv("SSL_CERT_FILE");
  settings.ca_dir = env.Getenv("SSL_CERT_DIR");
  if (env.Getenv("REQUEST_METHOD").empty()) settings.http_proxy = env.Getenv("HTTP_PROXY");
  return settings;
}

std::shared_ptr<base::HttpClient> NewCurlClient(CurlSettings settings) {
  return std::make_shared<CurlClient>(std::move(settings));
}

}  // namespace orvctl::http
