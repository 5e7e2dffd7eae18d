/*
 * Checks streamUpload from its arguments to the request sent and the result returned, with a stub
 * in place of the HTTP client. A test writes a file, registers a reply for the method and URL,
 * uploads, and then looks at the recorded request, the captured output streams or the error.
 */
#include "orvctl/files/upload.h"

#include <gtest/gtest.h>

#include "orvctl/base/progress.h"
#include "orvctl/files/records.h"
#include "tests/support/fake_env.h"
#include "tests/support/stub_http_client.h"
#include "tests/support/temp_dir.h"

namespace orvctl::files {
namespace {

class Upload : public ::testing::Test {
 protected:
  // Every test sends the same method, URL, token and JSON field; only the verbose setting and the
  // path vary.
  Result<api::Response<Files>> upload(bool verbose, const std::string& path) {
    session_.set_verbose(verbose);
    return streamUpload(session_, base::Deadline::None(), "PUT", kUrl, token_,
                        R"({"name":"fw","commands":null})", path);
  }

  static constexpr const char* kUrl = "http://api.test/v0/files/01ARZ3NDEKTSV4RRFFQ69G5FAV";
  orvctl::testing::ScriptedEnv t_;
  std::shared_ptr<orvctl::testing::StubHttpClient> stub_ =
      std::make_shared<orvctl::testing::StubHttpClient>();
  // Built from `t_` and `stub_`, which must stay declared above it because members are initialised
  // in declaration order.
  api::RunSession session_{t_.env, stub_};
  api::AuthToken token_{"secret-token", "http://api.test", "Acme"};
  orvctl::testing::TempDir dir_;
};

TEST_F(Upload, SendsTwoPartsStreamedWithTheTokenAndNoCookie) {
  // The content holds a CR LF of its own to show that the file's bytes pass through unchanged,
  // even next to the line ends that frame the parts.
  auto path = dir_.Write("fw.bin", "BIN\r\ndata");
  stub_->Register("PUT", kUrl,
                  {200, "OK", {}, R"({"code":200,"data":{"name":"fw","file_tree":{"a":1}}})"});
  auto answer = upload(false, path.string());
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(answer->code, 200);
  EXPECT_EQ(answer->data.name, "fw");

  auto sent = stub_->requests().at(0);
  EXPECT_TRUE(sent.force_http1);
  EXPECT_TRUE(sent.no_proxy);
  // Content-Type and Authorization are the only two headers, which rules out a cookie.
  ASSERT_EQ(sent.headers.size(), 2u);
  std::string type = base::HeaderValue(sent.headers, "Content-Type").value_or("");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary="));
  // The boundary is taken from the header that was sent, so the expected body below can be built
  // without knowing it beforehand.
  std::string b = type.substr(type.find('=') + 1);
  EXPECT_EQ(base::HeaderValue(sent.headers, "Authorization"), "secret-token");
  EXPECT_EQ(sent.body, "--" + b +
                           "\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n"
                           R"({"name":"fw","commands":null})"
                           "\r\n--" +
                           b +
                           "\r\nContent-Disposition: form-data; name=\"file\"; "
                           "filename=\"fw.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n"
                           "BIN\r\ndata\r\n--" +
                           b + "--\r\n");
  // The file has 3 + 2 + 4 = 9 bytes. The bar counts those alone, not the multipart text around
  // them.
  EXPECT_EQ(t_.err.str(), base::ProgressBar(9, 9));
  EXPECT_EQ(t_.out.str(), "");
}

TEST_F(Upload, VerboseDumpNamesTheFileInsteadOfItsContent) {
  auto path = dir_.Write("fw.bin", "SECRET-CONTENT");
  // The reply has no "data" member, and the upload must still succeed.
  stub_->Register("PUT", kUrl, {201, "Created", {}, R"({"code":201})"});
  ASSERT_TRUE(upload(true, path.string()).has_value());
  std::string out = t_.out.str();
  EXPECT_NE(out.find("Request:\nPUT /v0/files/01ARZ3NDEKTSV4RRFFQ69G5FAV HTTP/1.1\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find(R"({"name":"fw","commands":null})"), std::string::npos) << out;
  // The outline gives the name and the size, 14 bytes for this content, in place of the content
  // itself.
  EXPECT_NE(out.find("<file \"fw.bin\", 14 bytes>"), std::string::npos) << out;
  EXPECT_NE(out.find("Response:\nHTTP/1.1 201 Created\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("SECRET-CONTENT"), std::string::npos) << out;
  // The token must not show up in the dump either.
  EXPECT_EQ(out.find("secret-token"), std::string::npos) << out;
}

// The 404 reply carries a valid envelope and still fails, whereas the 502 fails because its body
// is not JSON. The missing file and the directory fail while the body is being read, so they need
// no reply.
TEST_F(Upload, Failures) {
  auto path = dir_.Write("fw.bin", std::string(100, 'x')).string();
  auto missing = (dir_.path() / "missing.bin").string();
  struct Case {
    const char* name;
    std::string path;
    std::optional<base::HttpResponse> reply;
    std::string error;
  } cases[] = {
      {"not found", path, base::HttpResponse{404, "Not Found", {}, R"({"code":404})"},
       "failed to do request: target not found 404"},
      {"not JSON", path, base::HttpResponse{502, "Bad Gateway", {}, "<html>"},
       "invalid JSON at byte 1: expected a value"},
      {"missing file", missing, std::nullopt, "open " + missing + ": no such file or directory"},
      {"directory", dir_.path().string(), std::nullopt,
       "read " + dir_.path().string() + ": is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Registered only for the cases that get as far as an answer; AllUsed at the end confirms that
    // each of these replies was consumed.
    if (c.reply) stub_->Register("PUT", kUrl, *c.reply);
    auto answer = upload(false, c.path);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message(), c.error);
  }
  EXPECT_TRUE(stub_->AllUsed());
}

// Unlike a 404, a status of 500 with a readable envelope is a successful Result, and its code and
// error text reach the caller unchanged. The commands rely on this when they compare the code with
// 200 or 201.
TEST_F(Upload, ErrorCodesAreLeftToTheCaller) {
  auto path = dir_.Write("fw.bin", "x");
  stub_->Register("PUT", kUrl, {500, "", {}, R"({"code":500,"error":"disk full"})"});
  auto answer = upload(false, path.string());
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(answer->code, 500);
  EXPECT_EQ(answer->error, "disk full");
}

}  // namespace
}  // namespace orvctl::files
