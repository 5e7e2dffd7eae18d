#include "orvctl/http/curl_client.h"

#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/core.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "orvctl/base/signals.h"
#include "orvctl/base/unique_fd.h"
#include "orvctl/http/body_readers.h"
#include "orvctl/http/multipart.h"
#include "tests/support/fake_env.h"
#include "tests/support/fake_service.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_authority.h"

namespace orvctl::http {
namespace {

using orvctl::testing::FakeService;
using orvctl::testing::JsonReply;
using orvctl::testing::RawHttpServer;
using orvctl::testing::Reply;
using orvctl::testing::ScriptedEnv;
using orvctl::testing::TestAuthority;

base::Deadline soon() { return base::Deadline::In(std::chrono::seconds(10)); }

// A cancel flag that is set.
const volatile std::sig_atomic_t kCancelled = SIGINT;

// Produces `total` bytes of a repeating pattern in small, uneven pieces.
class PatternReader : public base::BodyReader {
 public:
  explicit PatternReader(size_t total) : total_(total) {}
  Result<std::size_t> Read(std::span<char> buffer) override {
    size_t count = std::min({buffer.size(), total_ - produced_, size_t{777}});
    for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<char>('a' + (produced_ + i) % 26);
    produced_ += count;
    return count;
  }
  static std::string Expected(size_t total) {
    std::string s(total, ' ');
    for (size_t i = 0; i < total; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
  }

 private:
  size_t total_;
  size_t produced_ = 0;
};

class FailingReader : public base::BodyReader {
 public:
  Result<std::size_t> Read(std::span<char>) override { return Fail("disk on fire"); }
};

Reply redirectTo(const std::string& location) {
  Reply reply;
  reply.status = 302;
  reply.content_type = "text/plain";
  reply.headers = {{"Location", location}};
  return reply;
}

TEST(CurlClient, RedirectsKeepCredentialsOffOtherHostsAndPorts) {
  FakeService first, second;
  first.On("GET", "/same", redirectTo("/landed"));
  first.On("GET", "/landed", JsonReply(200, R"({"code":200})"));
  first.On("GET", "/other-port", redirectTo(second.url() + "/landed"));
  first.On("GET", "/other-host",
           redirectTo("http://localhost:" + std::to_string(second.port()) + "/landed"));
  second.On("GET", "/landed", JsonReply(200, R"({"code":200})"));
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  for (const char* start : {"/same", "/other-port", "/other-host"}) {
    SCOPED_TRACE(start);
    auto response = t_http->Do({.url = first.url() + start,
                                .headers = {{"Authorization", "redirect-secret"},
                                            {"Cookie", "access_token=redirect-secret"}}},
                               soon());
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, 200);
  }
  auto at_first = first.requests();
  ASSERT_EQ(at_first.size(), 4u);
  for (const auto& r : at_first) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(r.Header("Authorization"), "redirect-secret");
    EXPECT_EQ(r.Header("Cookie"), "access_token=redirect-secret");
  }
  auto at_second = second.requests();
  ASSERT_EQ(at_second.size(), 2u);
  for (const auto& r : at_second) {
    EXPECT_FALSE(r.Header("Authorization").has_value());
    EXPECT_FALSE(r.Header("Cookie").has_value());
  }
}

TEST(CurlClient, StreamedBodyArrivesChunkedAndIntact) {
  FakeService fake;
  fake.On("POST", "/upload", JsonReply(200, "{}"));
  fake.On("PUT", "/upload", JsonReply(200, "{}"));
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  const size_t size = 3 * 1024 * 1024 + 17;
  for (const char* method : {"POST", "PUT"}) {
    SCOPED_TRACE(method);
    base::HttpRequest request;
    request.method = method;
    request.url = fake.url() + "/upload";
    request.stream = std::make_shared<PatternReader>(size);
    request.force_http1 = true;
    request.no_proxy = true;
    auto response = t_http->Do(request, soon());
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, 200);
  }
  for (const auto& r : fake.requests()) {
    SCOPED_TRACE(r.method);
    EXPECT_EQ(r.Header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(r.Header("Content-Length").has_value());
    EXPECT_FALSE(r.Header("Expect").has_value());
    EXPECT_FALSE(r.Header("Content-Type").has_value());
    EXPECT_TRUE(r.body == PatternReader::Expected(size)) << "body of " << r.body.size() << " bytes";
  }
}

TEST(CurlClient, StreamErrorFailsTheRequest) {
  FakeService fake;
  fake.On("POST", "/upload", JsonReply(200, "{}"));
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  base::HttpRequest request;
  request.method = "POST";
  request.url = fake.url() + "/upload";
  request.stream = std::make_shared<FailingReader>();
  auto response = t_http->Do(request, soon());
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().message(), "Post \"" + request.url + "\": disk on fire");

  request.stream = std::make_shared<FileReader>("/nonexistent/firmware.bin");
  response = t_http->Do(request, soon());
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(
      response.error().message(),
      "Post \"" + request.url + "\": open /nonexistent/firmware.bin: no such file or directory");
}

TEST(CurlClient, MultipartPartsStreamFromTheirReaders) {
  FakeService fake;
  fake.On("POST", "/v0/files", JsonReply(201, R"({"code":201})"));
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  orvctl::testing::TempDir dir;
  std::string content = PatternReader::Expected(200000);
  auto path = dir.Write("fw.bin", content);

  auto body = std::make_shared<MultipartWriter>(t.env);
  body->AddField("data", R"({"name":"fw"})");
  body->AddFile("file", "fw.bin", std::make_shared<FileReader>(path));
  base::HttpRequest request;
  request.method = "POST";
  request.url = fake.url() + "/v0/files";
  request.headers = {{"Content-Type", body->FormDataContentType()}};
  request.stream = body;
  auto response = t_http->Do(request, soon());
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->status, 201);

  auto received = fake.requests().at(0);
  EXPECT_EQ(received.Header("Content-Type"), body->FormDataContentType());
  ASSERT_EQ(received.parts.size(), 2u);
  EXPECT_EQ(received.parts[0].name, "data");
  EXPECT_EQ(received.parts[0].filename, "");
  EXPECT_EQ(received.parts[0].content, R"({"name":"fw"})");
  EXPECT_EQ(received.parts[1].name, "file");
  EXPECT_EQ(received.parts[1].filename, "fw.bin");
  EXPECT_EQ(received.parts[1].content_type, "application/octet-stream");
  EXPECT_TRUE(received.parts[1].content == content);
}

TEST(CurlClient, StreamWithKnownLengthIsNotChunked) {
  FakeService fake;
  fake.On("PUT", "/upload", JsonReply(200, "{}"));
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  base::HttpRequest request;
  request.method = "PUT";
  request.url = fake.url() + "/upload";
  request.stream = std::make_shared<StringReader>("twelve bytes");
  request.stream_length = 12;
  auto response = t_http->Do(request, soon());
  ASSERT_TRUE(response.has_value()) << response.error().message();
  auto received = fake.requests().at(0);
  EXPECT_EQ(received.Header("Content-Length"), "12");
  EXPECT_EQ(received.Header("Transfer-Encoding"), std::nullopt);
  EXPECT_EQ(received.body, "twelve bytes");
}

TEST(CurlClient, ResponseKeepsRepeatedHeadersInOrder) {
  Reply reply = JsonReply(200, "{}");
  reply.headers = {{"Set-Cookie", "access_token=a1; Path=/"},
                   {"Set-Cookie", "refresh_token=r1"},
                   {"Set-Cookie", "access_token=a2"}};
  RawHttpServer fake(reply);
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  base::HttpRequest request{.method = "POST", .url = fake.url() + "/login", .body = "{}"};
  auto response = t_http->Do(request, soon());
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->reason, "OK");
  EXPECT_EQ(
      base::HeaderValues(response->headers, "set-cookie"),
      (std::vector<std::string>{"access_token=a1; Path=/", "refresh_token=r1", "access_token=a2"}));
  EXPECT_EQ(response->body, "{}");
}

TEST(CurlClient, TransportFailures) {
  FakeService fake;
  fake.On("GET", "/cut", Reply{.body = "{\"code\":", .disconnect = true});
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  struct Case {
    const char* name;
    base::HttpRequest request;
    base::Deadline deadline;
    std::string message_start;
  } cases[] = {
      {"dropped connection", base::HttpRequest{.url = fake.url() + "/cut"}, soon(),
       "Get \"" + fake.url() + "/cut\": "},
      {"expired before sending", base::HttpRequest{.url = fake.url() + "/cut"},
       base::Deadline::In(std::chrono::seconds(0)),
       "Get \"" + fake.url() + "/cut\": context deadline exceeded"},
      {"cancelled before sending", base::HttpRequest{.url = fake.url() + "/cut"},
       soon().CancelledBy(&kCancelled), "Get \"" + fake.url() + "/cut\": context canceled"},
      {"header injection",
       base::HttpRequest{.url = fake.url() + "/cut",
                         .headers = {{"Authorization", "a\r\nX-Evil: 1"}}},
       soon(), "Get \"" + fake.url() + "/cut\": invalid header field value for \"Authorization\""},
      {"unsupported scheme", base::HttpRequest{.url = "ftp://127.0.0.1/x"}, soon(),
       "Get \"ftp://127.0.0.1/x\": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = t_http->Do(c.request, c.deadline);
    ASSERT_FALSE(response.has_value());
    EXPECT_TRUE(response.error().message().starts_with(c.message_start))
        << response.error().message();
  }
  // Neither the injected header nor the expired or cancelled request reached the service.
  EXPECT_EQ(fake.requests().size(), 1u);
}

// A signal caught while a request waits for its answer ends the request, not only the wait
// after it.
TEST(CurlClient, ACancelledDeadlineEndsTheTransferUnderWay) {
  FakeService fake;
  // An answer that would come long after every limit of the test.
  fake.On("GET", "/slow", Reply{.body = "{}", .delay = std::chrono::minutes(5)});
  auto t_http = NewCurlClient();
  base::SignalCatcher catcher;
  const pthread_t waiting = pthread_self();
  // The signal goes to this thread once the request is on its way.
  std::thread signaller([&fake, waiting] {
    while (fake.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pthread_kill(waiting, SIGINT);
  });
  auto response =
      t_http->Do(base::HttpRequest{.url = fake.url() + "/slow"},
                 base::Deadline::In(std::chrono::minutes(2)).CancelledBy(catcher.caught()));
  signaller.join();
  EXPECT_EQ(*catcher.caught(), SIGINT);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().message(), "Get \"" + fake.url() + "/slow\": context canceled");
}

TEST(CurlClient, NoProxySwitchIgnoresTheEnvironment) {
  FakeService fake, closed;
  fake.On("GET", "/x", JsonReply(200, "{}"));
  std::string dead_proxy = closed.url();
  closed.Stop();
  const char* saved = getenv("http_proxy");
  std::string saved_value = saved ? saved : "";
  setenv("http_proxy", dead_proxy.c_str(), 1);
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  base::HttpRequest through_proxy{.url = fake.url() + "/x"};
  base::HttpRequest direct{.url = fake.url() + "/x", .no_proxy = true};
  auto proxied = t_http->Do(through_proxy, soon());
  auto straight = t_http->Do(direct, soon());
  if (saved) {
    setenv("http_proxy", saved_value.c_str(), 1);
  } else {
    unsetenv("http_proxy");
  }
  EXPECT_FALSE(proxied.has_value());
  ASSERT_TRUE(straight.has_value()) << straight.error().message();
  EXPECT_EQ(straight->status, 200);
}

TEST(CurlClient, AnswersAreCappedInSize) {
  FakeService fake;
  fake.On("GET", "/endless",
          Reply{.body = std::string(std::size_t{64} * 1024, 'x'), .endless = true});
  fake.On("GET", "/announced", JsonReply(200, std::string(kMaxResponseBody + 1, ' ')));
  fake.On("GET", "/at-limit", JsonReply(200, std::string(kMaxResponseBody, ' ')));
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  for (const char* path : {"/endless", "/announced"}) {
    SCOPED_TRACE(path);
    auto response = t_http->Do(base::HttpRequest{.url = fake.url() + path}, soon());
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().message(),
              "Get \"" + fake.url() + path + "\": response body exceeds 67108864 bytes");
  }
  // 64 MiB through a loaded machine take longer than the usual deadline.
  auto fits = t_http->Do(base::HttpRequest{.url = fake.url() + "/at-limit"},
                         base::Deadline::In(std::chrono::minutes(2)));
  ASSERT_TRUE(fits.has_value()) << fits.error().message();
  EXPECT_EQ(fits->body.size(), kMaxResponseBody);
}

Reply redirectWith(int status, const std::string& location) {
  Reply reply = redirectTo(location);
  reply.status = status;
  return reply;
}

TEST(CurlClient, BodiesAreNeverRedirectedToAnotherOrigin) {
  FakeService first, second;
  first.On("POST", "/login", redirectWith(307, second.url() + "/login"));
  first.On("POST", "/moved", redirectWith(308, "/login-here"));
  first.On("POST", "/login-here", JsonReply(200, R"({"code":200})"));
  first.On("POST", "/see-other", redirectWith(303, "/result"));
  first.On("GET", "/result", JsonReply(200, R"({"code":201})"));
  first.On("GET", "/plain", redirectWith(307, second.url() + "/plain"));
  second.On("POST", "/login", JsonReply(200, R"({"code":200})"));
  second.On("GET", "/plain", JsonReply(200, R"({"code":202})"));
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  const std::string body = R"({"email":"a@b.c","password":"hunter2"})";
  auto post = [&](const std::string& path) {
    return t_http->Do(base::HttpRequest{.method = "POST", .url = first.url() + path, .body = body},
                      soon());
  };

  auto refused = post("/login");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "Post \"" + first.url() + "/login\": refusing to follow the redirect to \"" +
                second.url() + "/login\" with the request body: it leads to another origin");
  EXPECT_TRUE(second.requests().empty());

  // Within the origin a 308 keeps method and body, a 303 turns into a GET without body.
  auto same = post("/moved");
  ASSERT_TRUE(same.has_value()) << same.error().message();
  EXPECT_EQ(same->body, R"({"code":200})");
  auto other = post("/see-other");
  ASSERT_TRUE(other.has_value()) << other.error().message();
  EXPECT_EQ(other->body, R"({"code":201})");
  auto at_first = first.requests();
  ASSERT_EQ(at_first.size(), 5u);
  EXPECT_EQ(at_first[2].path, "/login-here");
  EXPECT_EQ(at_first[2].body, body);
  EXPECT_EQ(at_first[4].method, "GET");
  EXPECT_EQ(at_first[4].body, "");

  // Without a body a redirect may lead anywhere.
  auto plain = t_http->Do(base::HttpRequest{.url = first.url() + "/plain"}, soon());
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  EXPECT_EQ(plain->body, R"({"code":202})");
}

TEST(CurlClient, TransportErrorsHideCredentialsOfTheURL) {
  FakeService closed;
  std::string port = std::to_string(closed.port());
  closed.Stop();
  ScriptedEnv t;
  auto t_http = NewCurlClient();
  auto response = t_http->Do(
      base::HttpRequest{.url = "http://user:s3cret@127.0.0.1:" + port + "/x?api_key=k3y"}, soon());
  ASSERT_FALSE(response.has_value());
  EXPECT_TRUE(response.error().message().starts_with("Get \"http://xxxxx@127.0.0.1:" + port +
                                                     "/x?api_key=xxxxx\": "))
      << response.error().message();
}

// Sets environment variables for one scope and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(CurlClient, RequestsOfOneClientShareAConnectionAndUploadsKeepTheirOwn) {
  TestAuthority authority;
  FakeService plain, tls(authority.server());
  struct Case {
    const char* name;
    FakeService& fake;
    CurlSettings settings;
  } cases[] = {
      {"plain", plain, {}},
      {"TLS through the authority's file", tls, {.ca_file = authority.ca_file()}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.fake.On("GET", "/session", JsonReply(200, R"({"code":200})"));
    c.fake.On("PUT", "/secret", JsonReply(200, R"({"code":200})"));
    c.fake.On("POST", "/upload", JsonReply(200, R"({"code":200})"));
    auto client = NewCurlClient(c.settings);
    auto send = [&](const base::HttpRequest& request) {
      auto response = client->Do(request, soon());
      ASSERT_TRUE(response.has_value()) << response.error().message();
      EXPECT_EQ(response->status, 200);
    };
    send({.url = c.fake.url() + "/session"});
    send({.url = c.fake.url() + "/session"});
    send({.method = "PUT", .url = c.fake.url() + "/secret", .body = R"({"key":"K"})"});
    EXPECT_EQ(c.fake.connections(), 1u);
    // The upload's HTTP/1.1-only, proxy-free transport never takes the shared connection...
    send({.method = "POST",
          .url = c.fake.url() + "/upload",
          .stream = std::make_shared<PatternReader>(100000),
          .force_http1 = true,
          .no_proxy = true});
    EXPECT_EQ(c.fake.connections(), 2u);
    // ...and the shared one is still there afterwards.
    send({.url = c.fake.url() + "/session"});
    EXPECT_EQ(c.fake.connections(), 2u);
    EXPECT_EQ(c.fake.requests().size(), 5u);
  }
}

// Serves connections on 127.0.0.1, one at a time. The first answers `kept` requests with
// keep-alive, then reads one more whole and closes without an answer, as a server does whose idle
// timeout ran out just as the request came, or that went away while it handled it; later
// connections answer every request. Records each request read whole.
class DroppingServer {
 public:
  struct Received {
    int connection;  // from 0, in the order accepted
    std::string method;
    std::string body;
  };

  explicit DroppingServer(int kept) : kept_(kept) {
    listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(listener_.get(), 4), 0);
    EXPECT_EQ(::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~DroppingServer() { Join(); }
  // Waits for the server to end, once the client has closed its connections; the accept that
  // no client answers any more is woken.
  void Join() {
    if (!thread_.joinable()) return;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }

  std::string url() const { return fmt::format("http://127.0.0.1:{}", port_); }
  // The requests in arrival order, the dropped one included. Read after Join.
  const std::vector<Received>& received() const { return received_; }

 private:
  // Text of `pending` up to `delimiter`, taken off it, reading more as needed.
  static std::optional<std::string> take(int connection, std::string& pending,
                                         std::string_view delimiter) {
    std::size_t end;
    while ((end = pending.find(delimiter)) == std::string::npos) {
      if (!readMore(connection, pending)) return std::nullopt;
    }
    std::string text = pending.substr(0, end);
    pending.erase(0, end + delimiter.size());
    return text;
  }
  static std::optional<std::string> takeBytes(int connection, std::string& pending,
                                              std::size_t count) {
    while (pending.size() < count) {
      if (!readMore(connection, pending)) return std::nullopt;
    }
    std::string text = pending.substr(0, count);
    pending.erase(0, count);
    return text;
  }
  // One request from `connection`: its head up to the empty line, then its body, by its
  // Content-Length or in chunks.
  static std::optional<Received> readRequest(int connection, std::string& pending) {
    auto head = take(connection, pending, "\r\n\r\n");
    if (!head) return std::nullopt;
    Received request{.method = head->substr(0, head->find(' '))};
    if (head->find("Transfer-Encoding: chunked") != std::string::npos) {
      while (true) {
        auto size_line = take(connection, pending, "\r\n");
        if (!size_line) return std::nullopt;
        std::size_t size = std::stoul(*size_line, nullptr, 16);
        auto chunk = takeBytes(connection, pending, size + 2);
        if (!chunk) return std::nullopt;
        if (size == 0) return request;
        request.body += chunk->substr(0, size);
      }
    }
    std::size_t length = 0;
    if (auto at = head->find("Content-Length: "); at != std::string::npos) {
      length = std::stoul(head->substr(at + 16));
    }
    auto body = takeBytes(connection, pending, length);
    if (!body) return std::nullopt;
    request.body = std::move(*body);
    return request;
  }
  static bool readMore(int connection, std::string& pending) {
    char buffer[65536];
    ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  static void answer(int connection) {
    std::string_view reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    EXPECT_EQ(::write(connection, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  }

  void serve() {
    for (int number = 0;; ++number) {
      base::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection.valid()) return;
      // A client that stalls must not hold the test up for long.
      timeval timeout{.tv_sec = 10, .tv_usec = 0};
      ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string pending;
      for (int answered = 0;; ++answered) {
        auto request = readRequest(connection.get(), pending);
        if (!request) break;
        request->connection = number;
        received_.push_back(std::move(*request));
        if (number == 0 && answered == kept_) break;
        answer(connection.get());
      }
    }
  }

  int kept_;
  base::UniqueFd listener_;
  int port_ = 0;
  std::thread thread_;
  std::vector<Received> received_;
};

TEST(CurlClient, OnlyReadsAreSentAgainWhenTheConnectionEndsUnanswered) {
  const std::string carried_out =
      "the connection ended before the service answered; the service may have carried out the "
      "request, so check it before running the command again";
  struct Case {
    const char* name;
    int kept;  // requests answered on the connection before the dropped one
    base::HttpRequest request;
    std::vector<std::pair<int, std::string>> received;  // connection and method of each
    std::string failure;                                // empty: answered
  } cases[] = {
      {"a GET on a kept connection", 1, {}, {{0, "GET"}, {0, "GET"}, {1, "GET"}}, ""},
      {"a POST on a kept connection",
       1,
       {.method = "POST", .body = R"({"workflow_id":"w"})"},
       {{0, "GET"}, {0, "POST"}},
       "Post"},
      {"a streamed PUT of known length",
       1,
       {.method = "PUT",
        .stream = std::make_shared<PatternReader>(100000),
        .stream_length = 100000},
       {{0, "GET"}, {0, "PUT"}},
       "Put"},
      {"a chunked POST larger than any send buffer",
       1,
       {.method = "POST", .stream = std::make_shared<PatternReader>(size_t{3} << 20)},
       {{0, "GET"}, {0, "POST"}},
       "Post"},
      {"a DELETE without a body", 1, {.method = "DELETE"}, {{0, "GET"}, {0, "DELETE"}}, "Delete"},
      {"a POST on a new connection", 0, {.method = "POST", .body = "{}"}, {{0, "POST"}}, "Post"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    DroppingServer server(c.kept);
    auto client = NewCurlClient();
    if (c.kept > 0) {
      auto first = client->Do({.url = server.url() + "/session"}, soon());
      ASSERT_TRUE(first.has_value()) << first.error().message();
    }
    c.request.url = server.url() + "/x";
    auto response = client->Do(c.request, soon());
    client.reset();
    server.Join();
    if (c.failure.empty()) {
      ASSERT_TRUE(response.has_value()) << response.error().message();
      EXPECT_EQ(response->body, "ok");
    } else {
      ASSERT_FALSE(response.has_value());
      EXPECT_EQ(response.error().message(),
                c.failure + " \"" + server.url() + "/x\": " + carried_out);
    }
    std::vector<std::pair<int, std::string>> received;
    for (const auto& r : server.received()) received.emplace_back(r.connection, r.method);
    // Each request was read whole, the dropped one included.
    EXPECT_EQ(received, c.received);
  }
}

TEST(CurlClient, ChangingRequestAfterASecondIdleTakesANewConnection) {
  // The first connection would drop the next request it gets.
  DroppingServer server(1);
  auto client = NewCurlClient();
  auto read = client->Do({.url = server.url() + "/session"}, soon());
  ASSERT_TRUE(read.has_value()) << read.error().message();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  auto change =
      client->Do({.method = "PUT", .url = server.url() + "/secret", .body = "{}"}, soon());
  client.reset();
  server.Join();
  ASSERT_TRUE(change.has_value()) << change.error().message();
  ASSERT_EQ(server.received().size(), 2u);
  EXPECT_EQ(server.received()[1].method, "PUT");
  EXPECT_EQ(server.received()[1].connection, 1);
}

TEST(CurlClient, CertificatesAreVerifiedAgainstTheGivenAuthorities) {
  TestAuthority authority, stranger;
  FakeService tls(authority.server());
  tls.On("GET", "/session", JsonReply(200, R"({"code":200})"));
  struct Case {
    const char* name;
    CurlSettings settings;
    bool trusted;
  } cases[] = {
      {"authority's file", {.ca_file = authority.ca_file()}, true},
      {"authority's hashed directory", {.ca_dir = authority.ca_dir()}, true},
      {"another authority's file", {.ca_file = stranger.ca_file()}, false},
      {"the system's store", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = NewCurlClient(c.settings)->Do({.url = tls.url() + "/session"}, soon());
    if (c.trusted) {
      ASSERT_TRUE(response.has_value()) << response.error().message();
      EXPECT_EQ(response->status, 200);
      continue;
    }
    ASSERT_FALSE(response.has_value());
    EXPECT_TRUE(response.error().message().starts_with("Get \"" + tls.url() +
                                                       "/session\": SSL certificate problem: "))
        << response.error().message();
  }
  EXPECT_EQ(tls.requests().size(), 2u);
}

TEST(CurlClient, RefusedOptionFailsTheRequest) {
  FakeService fake;
  fake.On("GET", "/x", JsonReply(200, "{}"));
  fake.On("POST", "/x", JsonReply(200, "{}"));
  struct Case {
    CURLoption option;
    const char* name;
    base::HttpRequest request;
  } cases[] = {
      {CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", {.url = fake.url() + "/x"}},
      {CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", {.url = fake.url() + "/x"}},
      {CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", {.url = fake.url() + "/x"}},
      {CURLOPT_UNRESTRICTED_AUTH, "CURLOPT_UNRESTRICTED_AUTH", {.url = fake.url() + "/x"}},
      {CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", {.url = fake.url() + "/x"}},
      {CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", {.url = fake.url() + "/x"}},
      {CURLOPT_CAINFO, "CURLOPT_CAINFO", {.url = fake.url() + "/x"}},
      {CURLOPT_PROXY,
       "CURLOPT_PROXY",
       {.method = "POST", .url = fake.url() + "/x", .body = "{}", .no_proxy = true}},
      // Without them a POST could go out twice, or on a connection idle for long.
      {CURLOPT_PREREQFUNCTION,
       "CURLOPT_PREREQFUNCTION",
       {.method = "POST", .url = fake.url() + "/x", .body = "{}"}},
      {CURLOPT_MAXAGE_CONN,
       "CURLOPT_MAXAGE_CONN",
       {.method = "POST", .url = fake.url() + "/x", .body = "{}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurlSettings settings{.ca_file = "/nonexistent/ca.pem"};
    settings.refuse_option = [&](int option) {
      return option == c.option ? CURLE_UNKNOWN_OPTION : CURLE_OK;
    };
    auto response = NewCurlClient(settings)->Do(c.request, soon());
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().message(),
              fmt::format("{} \"{}/x\": libcurl refused the option {}: {}",
                          c.request.method == "GET" ? "Get" : "Post", fake.url(), c.name,
                          curl_easy_strerror(CURLE_UNKNOWN_OPTION)));
  }
  EXPECT_TRUE(fake.requests().empty());
}

TEST(CurlClient, UpperCaseHttpProxyServesPlainHttpOnly) {
  FakeService fake, closed;
  fake.On("GET", "/x", JsonReply(200, "{}"));
  std::string dead_proxy = closed.url();
  closed.Stop();
  TestAuthority authority;
  FakeService tls(authority.server());
  tls.On("GET", "/x", JsonReply(200, "{}"));
  CurlSettings settings{.ca_file = authority.ca_file(), .http_proxy = dead_proxy};
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    base::HttpRequest request;
    bool reaches_service;
  } cases[] = {
      {"http through the proxy", {}, {.url = fake.url() + "/x"}, false},
      {"https is not its business", {}, {.url = tls.url() + "/x"}, true},
      {"upload transport goes direct", {}, {.url = fake.url() + "/x", .no_proxy = true}, true},
      {"NO_PROXY names the host", {{"NO_PROXY", "127.0.0.1"}}, {.url = fake.url() + "/x"}, true},
      {"no_proxy names the host", {{"no_proxy", "127.0.0.1"}}, {.url = fake.url() + "/x"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnvironment environment(c.environment);
    auto response = NewCurlClient(settings)->Do(c.request, soon());
    EXPECT_EQ(response.has_value(), c.reaches_service)
        << (response ? "answered" : response.error().message());
  }
}

TEST(CurlClient, SettingsFromTheEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string ca_file, ca_dir, http_proxy;
  } cases[] = {
      {"none", {}, "", "", ""},
      {"all",
       {{"SSL_CERT_FILE", "/c/ca.pem"},
        {"SSL_CERT_DIR", "/c/certs"},
        {"HTTP_PROXY", "http://proxy:3128"}},
       "/c/ca.pem",
       "/c/certs",
       "http://proxy:3128"},
      {"a CGI request's HTTP_PROXY",
       {{"HTTP_PROXY", "http://evil:1"}, {"REQUEST_METHOD", "GET"}},
       "",
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv t("/", c.environment);
    auto settings = CurlSettingsFromEnv(t.env);
    EXPECT_EQ(settings.ca_file, c.ca_file);
    EXPECT_EQ(settings.ca_dir, c.ca_dir);
    EXPECT_EQ(settings.http_proxy, c.http_proxy);
  }
}

}  // namespace
}  // namespace orvctl::http
