// Requests whose body is streamed while it is sent: the uploads of a job's binaries, of a
// workspace and of a file set.

#include <gtest/gtest.h>

#include "orvctl/api/call.h"
#include "orvctl/base/progress.h"
#include "orvctl/http/body_readers.h"
#include "orvctl/http/multipart.h"
#include "tests/support/fake_env.h"
#include "tests/support/stub_http_client.h"

namespace orvctl::api {
namespace {

using orvctl::testing::ScriptedEnv;
using orvctl::testing::StubHttpClient;

constexpr char kUrl[] = "http://api.test/v0/binaries/01ARZ3NDEKTSV4RRFFQ69G5FAV";

// Gives each test a captured environment and a stub client, joined in one session.
class StreamCallTest : public ::testing::Test {
 protected:
  // Builds a POST with a fresh reader over the text, because a stream is consumed as it is sent.
  // Leaving out the length means the size is not known beforehand. The tests change single fields
  // of the result to get their variants.
  Request upload(std::string text, std::optional<std::uint64_t> length = std::nullopt) const {
    return {.method = "POST",
            .url = kUrl,
            .token = "secret-token",
            .credential = Credential::kHeader,
            .content_type = "text/plain",
            .stream = std::make_shared<http::StringReader>(std::move(text)),
            .length = length};
  }

  ScriptedEnv t_;
  std::shared_ptr<StubHttpClient> stub_ = std::make_shared<StubHttpClient>();
  // Must stay below t_ and stub_: members are initialised in declaration order and this one uses
  // both.
  RunSession session_{t_.env, stub_};
};

// Sends the same three bytes twice, first with a stated length of 3 and then with none. Only the
// recorded stream length may differ; headers and body must match.
TEST_F(StreamCallTest, SendsTheBodyWithItsLengthOrChunked) {
  const std::optional<std::uint64_t> lengths[] = {3, std::nullopt};
  for (const auto& length : lengths) {
    stub_->Register("POST", kUrl, {200, "OK", {}, "{}"});
    Answer<EmptyResponse> answer;
    ASSERT_TRUE(
        Call(session_, base::Deadline::None(), upload("abc", length), kBinariesAnswer, answer));
  }
  auto requests = stub_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].stream_length, 3u);
  EXPECT_EQ(requests[1].stream_length, std::nullopt);
  for (const auto& sent : requests) {
    EXPECT_EQ(sent.headers,
              (base::Headers{{"Content-Type", "text/plain"}, {"Authorization", "secret-token"}}));
    EXPECT_EQ(sent.body, "abc");
  }
}

// A dump needs both the verbose switch and a request that permits it, so each of the last two
// cases takes one of these away.
TEST_F(StreamCallTest, DumpsTheOutlineOfAMultipartBodyInVerboseModeOnly) {
  struct Case {
    bool verbose;
    Dump dump;
    bool dumped;
  } cases[] = {
      {true, Dump::kOutline, true}, {true, Dump::kNever, false}, {false, Dump::kOutline, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.verbose << " " << static_cast<int>(c.dump));
    // Empties the captured output, or the dump of the first case would still be found in the two
    // that expect none.
    t_.out.str("");
    session_.set_verbose(c.verbose);
    stub_->Register("POST", kUrl, {201, "Created", {}, "{}"});
    auto body = std::make_shared<http::MultipartWriter>(t_.env);
    body->AddField("data", "{}");
    // The 8 is the length of "firmware" and comes back in the outline as "8 bytes".
    body->AddFile("file", "fw.bin", std::make_shared<http::StringReader>("firmware"), 8);
    Request request = upload("");
    request.content_type = body->FormDataContentType();
    request.stream = body;
    request.dump = c.dump;
    // The outline is a plain pointer into the writer; body keeps that writer alive until the call
    // is over.
    request.outline = body.get();
    Answer<EmptyResponse> answer;
    ASSERT_TRUE(Call(session_, base::Deadline::None(), request, kBinariesAnswer, answer));
    std::string out = t_.out.str();
    EXPECT_EQ(out.find("Request:\nPOST /v0/binaries/") != std::string::npos, c.dumped) << out;
    EXPECT_EQ(out.find("<file \"fw.bin\", 8 bytes>") != std::string::npos, c.dumped) << out;
    EXPECT_EQ(out.find("Response:\nHTTP/1.1 201 Created") != std::string::npos, c.dumped) << out;
    // Holds in all three cases: even a dumped request shows the file's name and size in place of
    // its bytes, and never the token.
    EXPECT_EQ(out.find("firmware"), std::string::npos) << out;
    EXPECT_EQ(out.find("secret-token"), std::string::npos) << out;
  }
}

TEST_F(StreamCallTest, ProgressSeesTheBodyAndTheEndAlsoOfAFailedRequest) {
  auto progress = std::make_shared<base::ProgressLine>(t_.env);
  stub_->Register("POST", kUrl, {200, "OK", {}, "{}"});
  Request request = upload(std::string(100000, 'x'), 100000);
  request.progress = progress;
  Answer<EmptyResponse> answer;
  ASSERT_TRUE(Call(session_, base::Deadline::None(), request, kBinariesAnswer, answer));
  EXPECT_EQ(progress->read_bytes(), 100000);
  // Compares just the end of the output, the full bar, so the test does not depend on how many
  // bars were drawn on the way.
  EXPECT_TRUE(t_.err.str().ends_with(base::ProgressBar(100000, 100000))) << t_.err.str();
  EXPECT_EQ(stub_->requests().at(0).body, std::string(100000, 'x'));

  // A request that fails still ends the line it drew.
  t_.err.str("");
  // A new progress line starts counting from zero, without the 100000 bytes of the first request.
  progress = std::make_shared<base::ProgressLine>(t_.env);
  stub_->RegisterError("POST", kUrl, "connection refused");
  request = upload("abc");
  request.progress = progress;
  auto failed = Call(session_, base::Deadline::None(), request, kBinariesAnswer, answer);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "connection refused");
  // With no length there is no bar, just a count of bytes sent. The three bytes are read before
  // the error arrives, so the line is drawn once as running and once as ended.
  EXPECT_EQ(t_.err.str(), base::SentLine(3, false) + base::SentLine(3, true));
}

// Verbose mode and a progress line are both switched on, so the empty outputs at the end show that
// the call fails before it dumps or draws anything.
TEST_F(StreamCallTest, WithoutAClientNothingIsSent) {
  RunSession offline(t_.env, nullptr);
  offline.set_verbose(true);
  auto progress = std::make_shared<base::ProgressLine>(t_.env);
  Request request = upload("abc");
  request.progress = progress;
  Answer<EmptyResponse> answer;
  auto failed = Call(offline, base::Deadline::None(), request, kSyncAnswer, answer);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "error sending request: no HTTP client");
  EXPECT_EQ(t_.out.str(), "");
  EXPECT_EQ(t_.err.str(), "");
}

}  // namespace
}  // namespace orvctl::api
