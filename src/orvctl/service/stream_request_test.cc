/*
 * Checks SendStream against a stub HTTP client: which statuses end a request, which headers and
 * transport flags go out, when the exchange is dumped and what a progress watcher hears. Each test
 * registers the answers it expects to use, sends through the fixture's environment, then looks at
 * the result, the requests the stub recorded or the captured output. No test reaches a real
 * server.
 */
#include "orvctl/service/stream_request.h"

#include <gtest/gtest.h>

#include "orvctl/service/body_readers.h"
#include "tests/support/fake_env.h"
#include "tests/support/stub_http_client.h"

namespace orvctl::service {
namespace {

using orvctl::testing::ScriptedEnv;
using orvctl::testing::StubHttpClient;

constexpr char kUrl[] = "http://api.test/v0/binaries/01ARZ3NDEKTSV4RRFFQ69G5FAV";

// Records what the request told it.
struct RecordingProgress : UploadProgress {
  // Keeps just the latest report. As the counts are cumulative, the last one is the size of the
  // whole body once it has been read to its end.
  void Sent(std::uint64_t bytes, std::optional<std::uint64_t> of) override {
    sent = bytes;
    total = of;
  }
  void Finished() override { ++finished; }
  std::uint64_t sent = 0;
  std::optional<std::uint64_t> total;
  int finished = 0;
};

class SendStreamTest : public ::testing::Test {
 protected:
  // The member initialisers run before this body, so stub_ already exists although it is declared
  // after t_. The fixture keeps its own pointer to the stub, through which the tests register
  // answers and read back what was sent.
  SendStreamTest() { t_.env.http = stub_; }

  ScriptedEnv t_;
  std::shared_ptr<StubHttpClient> stub_ = std::make_shared<StubHttpClient>();
  // The fields are token, API URL and organisation. SendStream uses only the first, as its URL
  // comes complete in the request.
  AuthToken token_{"secret-token", "http://api.test", "Acme"};
};

// A 404 fails or comes back depending on the flag, while 403 and 500 come back even with the flag
// set: the maintenance rule of SendWithToken does not apply to streams.
TEST_F(SendStreamTest, NotFoundEndsTheRequestOnlyWhenAsked) {
  struct Case {
    bool not_found_fails;
    int status;
    std::string error;  // empty: the answer comes back
  } cases[] = {
      {true, 404, "failed to do request: target not found 404"},
      {false, 404, ""},
      {true, 403, ""},
      {true, 500, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.not_found_fails << " " << c.status);
    stub_->Register("POST", kUrl, {c.status, "", {}, R"({"error":"x"})"});
    // No method is given, so the default POST has to match the registration above.
    auto answer = SendStream(t_.env, base::Deadline::None(), false, token_,
                             {.url = kUrl,
                              .content_type = "text/plain",
                              .body = std::make_shared<StringReader>("abc"),
                              .not_found_fails = c.not_found_fails});
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << answer.error().message();
      EXPECT_EQ(answer->status, c.status);
      // The body arrives undecoded: an "error" in its JSON does not make SendStream fail.
      EXPECT_EQ(answer->body, R"({"error":"x"})");
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message(), c.error);
    }
  }
}

TEST_F(SendStreamTest, SendsTheTransportAndHeadersAsked) {
  // One answer for each of the two sends in the loop below.
  stub_->Register("PUT", kUrl, {200, "OK", {}, ""});
  stub_->Register("PUT", kUrl, {200, "OK", {}, ""});
  for (auto transport : {Transport::kDefault, Transport::kHttp1NoProxy}) {
    ASSERT_TRUE(SendStream(t_.env, base::Deadline::None(), false, token_,
                           {.method = "PUT",
                            .url = kUrl,
                            .content_type = "text/plain",
                            .body = std::make_shared<StringReader>("abc"),
                            .length = 3,
                            .transport = transport}));
  }
  auto requests = stub_->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The two flags are set together: neither for kDefault, both for kHttp1NoProxy.
  EXPECT_FALSE(requests[0].force_http1 || requests[0].no_proxy);
  EXPECT_TRUE(requests[1].force_http1 && requests[1].no_proxy);
  for (const auto& sent : requests) {
    // Comparing the whole list also proves that no Cookie header is sent, unlike in SendWithToken.
    EXPECT_EQ(sent.headers,
              (base::Headers{{"Content-Type", "text/plain"}, {"Authorization", "secret-token"}}));
    EXPECT_EQ(sent.stream_length, 3u);
    EXPECT_EQ(sent.body, "abc");
  }
}

TEST_F(SendStreamTest, DumpsOnlyAMultipartBodyInVerboseMode) {
  stub_->Register("POST", kUrl, {201, "Created", {}, "{}"});
  stub_->Register("POST", kUrl, {201, "Created", {}, "{}"});
  stub_->Register("POST", kUrl, {201, "Created", {}, "{}"});
  struct Case {
    bool verbose;
    // Whether dump_outline is set. The body is a multipart writer in all three cases, so it is the
    // pointer and not the type of the body that allows a dump.
    bool outline;
    bool dumped;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.verbose << " " << c.outline);
    // Empties the capture, since text left by the first case would otherwise be found again in the
    // later ones.
    t_.out.str("");
    auto body = std::make_shared<MultipartWriter>(t_.env);
    body->AddField("data", "{}");
    ASSERT_TRUE(SendStream(t_.env, base::Deadline::None(), c.verbose, token_,
                           {.url = kUrl,
                            .content_type = body->FormDataContentType(),
                            .body = body,
                            .dump_outline = c.outline ? body.get() : nullptr}));
    std::string out = t_.out.str();
    EXPECT_EQ(out.find("Request:\nPOST /v0/binaries/") != std::string::npos, c.dumped) << out;
    EXPECT_EQ(out.find("Response:\nHTTP/1.1 201 Created") != std::string::npos, c.dumped) << out;
    // Holds in the dumped case as well: the Authorization value must not show up in the output.
    EXPECT_EQ(out.find("secret-token"), std::string::npos) << out;
  }
}

TEST_F(SendStreamTest, ProgressSeesTheBodyAndTheEndAlsoOfAFailedRequest) {
  auto progress = std::make_shared<RecordingProgress>();
  stub_->Register("POST", kUrl, {200, "OK", {}, ""});
  ASSERT_TRUE(SendStream(t_.env, base::Deadline::None(), false, token_,
                         {.url = kUrl,
                          .content_type = "text/plain",
                          .body = std::make_shared<StringReader>(std::string(100000, 'x')),
                          .length = 100000,
                          .progress = progress}));
  EXPECT_EQ(progress->sent, 100000u);
  // The total is the announced length handed through, not something counted.
  EXPECT_EQ(progress->total, 100000u);
  EXPECT_EQ(progress->finished, 1);
  EXPECT_EQ(stub_->requests().at(0).body, std::string(100000, 'x'));

  // The same watcher serves a second request, so its fields still hold the values of the first one
  // when this one starts.
  stub_->RegisterError("POST", kUrl, "connection refused");
  auto failed = SendStream(t_.env, base::Deadline::None(), false, token_,
                           {.url = kUrl,
                            .content_type = "text/plain",
                            .body = std::make_shared<StringReader>("abc"),
                            .progress = progress});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "connection refused");
  // This request announces no length. The total was 100000 before, so finding it empty shows that
  // Sent was called again although the request failed.
  EXPECT_EQ(progress->total, std::nullopt);
  EXPECT_EQ(progress->finished, 2);
}

// The check for a client comes first in SendStream, so the watcher is not even told of an end:
// Finished belongs to requests that reached the transport.
TEST_F(SendStreamTest, WithoutAClientNothingIsSent) {
  t_.env.http = nullptr;
  auto progress = std::make_shared<RecordingProgress>();
  auto answer = SendStream(t_.env, base::Deadline::None(), true, token_,
                           {.url = kUrl,
                            .content_type = "text/plain",
                            .body = std::make_shared<StringReader>("abc"),
                            .progress = progress});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(), "no HTTP client");
  EXPECT_EQ(progress->finished, 0);
  EXPECT_EQ(t_.out.str(), "");
}

}  // namespace
}  // namespace orvctl::service
