/*
 * Checks how requests are addressed, sent, dumped and judged. The RequestTest cases mostly send
 * real HTTP through the curl client to a FakeService, register a reply by method and path, and
 * then look at the returned status, the decoded envelope, the requests received or the captured
 * output. The later tests put a StubHttpClient under the session instead, which lets them set any
 * status and body and read the request as Exchange built it. Error messages are mostly compared
 * whole, so a change of wording in the code under test shows up here.
 */
#include "orvctl/api/call.h"

#include <gtest/gtest.h>

#include "orvctl/api/records.h"
#include "orvctl/api/run_session.h"
#include "orvctl/http/curl_client.h"
#include "tests/support/fake_env.h"
#include "tests/support/fake_service.h"
#include "tests/support/stub_http_client.h"

namespace orvctl::api {
namespace {

using orvctl::testing::FakeService;
using orvctl::testing::JsonReply;
using orvctl::testing::Reply;
using orvctl::testing::ScriptedEnv;
using orvctl::testing::StubHttpClient;

// Holds only bytes that accessTokenCookie passes through without quoting, so the cookie is
// expected to carry it unchanged. The verbose dump test searches the output for its middle part.
constexpr char kToken[] = "eyJhbGciOiJIUzI1NiJ9.secret-token.sig";

// Joins a fake service to a session with the real curl client. The members are built in the order
// they are declared, and session_ is given t_.env, so t_ has to stay ahead of session_.
class RequestTest : public ::testing::Test {
 protected:
  RequestTest() : session_(t_.env, http::NewCurlClient()) {}
  // The organisation is in mixed case, so a route registered under /v0/acme is reached only if the
  // URL builder lower-cases it.
  AuthToken token() const { return AuthToken{kToken, fake_.url(), "AcMe"}; }
  // Changes the fixture's own session, so every later request through session_ in the same test is
  // verbose too.
  RunSession& verbose() {
    session_.set_verbose(true);
    return session_;
  }
  // Worked out at each call, so every request of a test gets the full timeout.
  base::Deadline deadline() const { return base::Deadline::In(base::kRequestTimeout); }

  FakeService fake_;
  ScriptedEnv t_;
  RunSession session_;
};

TEST_F(RequestTest, UrlsScopeReadsToTheLowerCasedOrganisation) {
  AuthToken t{"x", "https://api.example:443", "AcMe Corp"};
  // The blank becomes %20 inside one segment, while the base URL goes in as it is, port included.
  EXPECT_EQ(t.PublicURL("projects"), "https://api.example:443/v0/acme%20corp/projects");
  EXPECT_EQ(t.UnscopedURL("project", "01MYC8XHOJFAF5JIKZR12K9UOW"),
            "https://api.example:443/v0/project/01MYC8XHOJFAF5JIKZR12K9UOW");
  // Data never adds a segment, a query or a fragment, and the organisation is lower-cased by
  // the Unicode tables.
  AuthToken hostile{"x", "http://h", "\u00c4CME/../../../admin?steal=#"};
  // U+00C4 is lowered to U+00E4, which is %C3%A4 in UTF-8. Each slash turns into %2F, the question
  // mark into %3F and the hash into %23, so the organisation stays one segment, and so does
  // "w/1?x".
  EXPECT_EQ(hostile.PublicURL("workflow", "w/1?x", "tests"),
            "http://h/v0/%C3%A4cme%2F..%2F..%2F..%2Fadmin%3Fsteal=%23/workflow/w%2F1%3Fx/tests");
  // Dots inside a longer segment stay, as above, but a segment that is just ".." is encoded; left
  // plain, URL normalisation would take it as a step up.
  EXPECT_EQ(t.UnscopedURL("files", ".."), "https://api.example:443/v0/files/%2E%2E");
  // A trailing slash of the base URL is not trimmed, hence the double slash.
  AuthToken trailing{"x", "http://h/", "o"};
  EXPECT_EQ(trailing.UnscopedURL("job"), "http://h//v0/job");
}

TEST_F(RequestTest, SendsTheTokenAsHeaderAndCookieAndNothingElse) {
  fake_.On("GET", "/v0/acme/projects",
           JsonReply(200, R"({"code":200,"data":[{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV"}]})"));
  fake_.On("POST", "/v0/project", JsonReply(200, R"({"code":201,"data":{}})"));

  Response<std::vector<Project>> projects;
  ASSERT_TRUE(
      HTTPRequest(session_, deadline(), "GET", token().PublicURL("projects"), projects, token()));
  ASSERT_EQ(projects.data.size(), 1u);
  EXPECT_EQ(projects.data[0].id.String(), "01MYC8XHOJFAF5JIKZR12K9UOW");

  Response<EmptyResponse> created;
  // The reply is HTTP 200 with envelope code 201, which checkStatusCode accepts as well.
  ASSERT_TRUE(HTTPRequest(session_, deadline(), "POST", token().UnscopedURL("project"), created,
                          token(), R"({"is_public":true})"));

  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    SCOPED_TRACE(request.method);
    EXPECT_EQ(request.Header("Authorization"), kToken);
    EXPECT_EQ(request.Header("Cookie"), std::string("access_token=") + kToken);
    // A list of allowed names, so any added header, such as a Content-Type on the JSON body, fails
    // the test. httpRequest sets just Authorization and Cookie here; the other three come from the
    // layers below it.
    for (const auto& [name, value] : request.headers) {
      EXPECT_TRUE(name == "Host" || name == "User-Agent" || name == "Authorization" ||
                  name == "Cookie" || name == "Content-Length")
          << name << ": " << value;
    }
  }
  EXPECT_EQ(requests[1].body, R"({"is_public":true})");
  // The session is not verbose, so nothing may be dumped although Dump::kWhole is the default.
  EXPECT_EQ(t_.out.str(), "");
  EXPECT_TRUE(fake_.unexpected().empty());
}

// The 403 and 404 rows carry code 200 in the body to show that the status ends the request before
// the body counts. For other statuses the envelope decides, so code 200 in HTTP 500 succeeds,
// while a body of null or one without a code leaves code 0 and fails. The HTML page from HTTP 502
// fails in the decoder, not by its status.
TEST_F(RequestTest, StatusAndEnvelopeRules) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;  // "" for success
  } cases[] = {
      {"403 whatever the body", JsonReply(403, R"({"code":200})"),
       "failed to do request: orvane is in maintenance mode, you can only do read only requests"},
      {"404", JsonReply(404, R"({"code":200})"), "failed to do request: target not found 404"},
      {"envelope 401 in HTTP 200", JsonReply(200, R"({"code":401,"error":"x"})"),
       "please authorize yourself with your credentials"},
      {"envelope 200 in HTTP 500", JsonReply(500, R"({"code":200})"), ""},
      {"201 without error", JsonReply(200, R"({"code":201})"), ""},
      {"200 with error", JsonReply(200, R"({"code":200,"error":"quota reached"})"),
       "quota reached"},
      {"400", JsonReply(400, R"({"code":400,"error":"no name"})"), "bad request: no name"},
      {"500", JsonReply(500, R"({"code":500,"error":"db"})"), "internal server error: db"},
      {"other code", JsonReply(200, R"({"code":418,"error":"teapot"})"),
       "request failed with http status code 418: teapot"},
      {"no code", JsonReply(200, R"({"error":""})"), "request failed with http status code 0: "},
      {"null body", JsonReply(200, "null"), "request failed with http status code 0: "},
      {"trailing data ignored", JsonReply(200, R"({"code":200} <html>)"), ""},
      {"html from a proxy",
       Reply{.status = 502, .body = "<html>Bad Gateway</html>", .content_type = "text/html"},
       "invalid JSON at byte 1: expected a value"},
      {"empty body", JsonReply(200, ""),
       "invalid JSON at byte 1: expected a value, found the end of the input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row replies on the same path, so the reply registered last has to be the one served.
    fake_.On("GET", "/session", c.reply);
    // Fresh for each row, so a code or error decoded earlier cannot leak into the next verdict.
    Response<User> envelope;
    auto status =
        HTTPRequest(session_, deadline(), "GET", fake_.url() + "/session", envelope, token());
    if (c.error.empty()) {
      EXPECT_TRUE(status.has_value()) << status.error().message();
    } else {
      ASSERT_FALSE(status.has_value());
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
}

TEST_F(RequestTest, BadDataLeavesCodeAndErrorReadable) {
  // The bad id stands before code and error, so the decoder has to read on past it to fill them.
  fake_.On("GET", "/x", JsonReply(200, R"({"data":{"id":"short"},"code":500,"error":"e"})"));
  Response<User> envelope;
  auto status = HTTPRequest(session_, deadline(), "GET", fake_.url() + "/x", envelope, token());
  ASSERT_FALSE(status.has_value());
  // The decoding error is reported, not the envelope's 500, because Call returns before it reaches
  // Judge.
  EXPECT_EQ(status.error().message(), "ulid: bad data size when unmarshaling");
  // HTTPRequest moves the envelope out on failure too, which is what makes these fields readable
  // here.
  EXPECT_EQ(envelope.code, 500);
  EXPECT_EQ(envelope.error, "e");
}

TEST_F(RequestTest, VerboseDumpMasksCredentials) {
  Reply reply = JsonReply(200, R"({"code":200,"data":{"token":"answer-secret","user":{}}})");
  // Plants one secret in a cookie's value and one plain header beside it, to show that masking
  // spares the cookie's attributes and unrelated headers.
  reply.headers = {{"Set-Cookie", "access_token=cookie-secret; Path=/; HttpOnly"},
                   {"X-Trace", "abc"}};
  fake_.On("POST", "/v0/project", reply);
  Response<Json> envelope;
  ASSERT_TRUE(
      HTTPRequest(verbose(), deadline(), "POST", token().UnscopedURL("project"), envelope, token(),
                  R"({"vcs_references":{"gitlab":{"token":"gl-secret"}},"is_public":false})"));
  std::string out = t_.out.str();
  std::string host = "127.0.0.1:" + std::to_string(fake_.port());
  // Expecting position 0 means the request dump is the first thing printed. In the body only the
  // token's value is masked; the keys around it and is_public stay readable.
  EXPECT_EQ(out.find("Request:\nPOST /v0/project HTTP/1.1\r\nHost: " + host +
                     "\r\nAuthorization: ****\r\nCookie: access_token=****\r\n\r\n"
                     R"({"vcs_references":{"gitlab":{"token":"****"}},"is_public":false})"
                     "\n"),
            0u)
      << out;
  EXPECT_NE(out.find("Response:\nHTTP/1.1 200 OK\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Set-Cookie: access_token=****; Path=/; HttpOnly\r\n"), std::string::npos);
  EXPECT_NE(out.find("X-Trace: abc\r\n"), std::string::npos);
  EXPECT_NE(out.find(R"({"code":200,"data":{"token":"****","user":{}}})"), std::string::npos);
  // One secret for each place a credential can show: the request's headers, the answer's body, the
  // answer's cookie and the request's body.
  for (const char* secret : {"secret-token", "answer-secret", "cookie-secret", "gl-secret"}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }
  // The masked copies are only for the eyes: the service and the decoder saw the real values.
  EXPECT_EQ(envelope.data.Find("token")->string(), "answer-secret");
  EXPECT_NE(fake_.requests()[0].body.find("gl-secret"), std::string::npos);
}

TEST_F(RequestTest, DumpWithoutBodyLeavesTheRequestBodyOut) {
  fake_.On("PUT", "/v0/workflow/secrets/01MYC8XHOJFAF5JIKZR12K9UOW",
           JsonReply(200, R"({"code":200})"));
  Response<Workflow> envelope;
  ASSERT_TRUE(HTTPRequest(verbose(), deadline(), "PUT",
                          token().UnscopedURL("workflow", "secrets", "01MYC8XHOJFAF5JIKZR12K9UOW"),
                          envelope, token(), R"({"key":"K","value":"hunter2"})",
                          Dump::kWithoutBody));
  std::string out = t_.out.str();
  EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
  // The blank line that ends the headers is followed at once by the answer's dump, so not even a
  // placeholder stands for the body.
  EXPECT_NE(out.find("Cookie: access_token=****\r\n\r\nResponse:\n"), std::string::npos) << out;
  // Leaving the body out concerns the dump alone; the service still receives all of it.
  EXPECT_EQ(fake_.requests()[0].body, R"({"key":"K","value":"hunter2"})");
}

TEST_F(RequestTest, DeadlineExpiresAgainstASlowService) {
  Reply slow = JsonReply(200, R"({"code":200})");
  // The reply comes after 5 s and the deadline after 300 ms. The 2 s limit below lies between
  // them, so passing it shows that the deadline ended the request, with room for a slow machine.
  slow.delay = std::chrono::seconds(5);
  fake_.On("GET", "/slow", slow);
  Response<EmptyResponse> envelope;
  auto started = std::chrono::steady_clock::now();
  auto status = HTTPRequest(session_, base::Deadline::In(std::chrono::milliseconds(300)), "GET",
                            fake_.url() + "/slow", envelope, token());
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(),
            "Get \"" + fake_.url() + "/slow\": context deadline exceeded");
  EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(RequestTest, RefusedConnection) {
  // Starting a service and stopping it again gives a port that was free to use and no longer has a
  // listener.
  FakeService gone;
  std::string url = gone.url() + "/session";
  gone.Stop();
  Response<User> envelope;
  auto status = HTTPRequest(session_, deadline(), "GET", url, envelope, token());
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().message().starts_with("Get \"" + url + "\": "))
      << status.error().message();
  // Leaves out the first letter to match both "Connect" and "connect"; the rest of the wording is
  // left open.
  EXPECT_NE(status.error().message().find("onnect"), std::string::npos) << status.error().message();
}

// The same reply, HTTP 403 with code 200, is the maintenance failure under kServiceAnswer in
// StatusAndEnvelopeRules. Here the status does not end the request, and the envelope's code makes
// it a success.
TEST_F(RequestTest, HttpStatusesOtherThan403And404ReachTheEnvelopeWithSessionRules) {
  fake_.On("GET", "/session", JsonReply(403, R"({"code":200})"));
  auto user = Session(session_, deadline(), token());
  ASSERT_TRUE(user.has_value()) << user.error().message();
}

TEST(StubHttpClient, AnswersOnlyWhatWasRegistered) {
  ScriptedEnv t;
  auto stub = std::make_shared<StubHttpClient>();
  RunSession session(t.env, stub);
  AuthToken token{"tok", "http://api", "Org"};
  // The organisation "Org" must appear as "org", since the stub's reply is registered for the
  // exact URL.
  stub->Register("GET", "http://api/v0/org/files",
                 base::HttpResponse{.status = 200, .body = R"({"code":200,"data":[]})"});
  Response<std::vector<Project>> files;
  EXPECT_TRUE(
      HTTPRequest(session, base::Deadline::None(), "GET", token.PublicURL("files"), files, token));
  // The one registered reply is used up by the first request, so the same request now fails with
  // the stub's own message. kServiceAnswer has no transport prefix, so that message arrives
  // unchanged.
  auto again =
      HTTPRequest(session, base::Deadline::None(), "GET", token.PublicURL("files"), files, token);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "stub: no reply for GET http://api/v0/org/files");
  EXPECT_TRUE(stub->AllUsed());
  // The request that got no reply is recorded as well, hence two.
  EXPECT_EQ(stub->requests().size(), 2u);
}

// Each endpoint names the rule its answers are read by; the rules differ exactly where the
// endpoints do.
TEST(AnswerRules, DecideTheOutcomeOfEachKindOfAnswer) {
  // The rows set similar answers against different rules. A 404 ends the request for service,
  // session and file set, passes for login, and is decoded for sync, which words it with its own
  // prefix. For sync, HTTP 200 succeeds even with a body that is not JSON, because Call returns
  // before decoding. `kind` defaults to kFailed, so the rows that expect a missing login have to
  // say so.
  struct Case {
    const char* rule_name;
    const AnswerRule* rule;
    int status;
    std::string body;
    std::string error;  // "" for success
    ErrorKind kind = ErrorKind::kFailed;
  } cases[] = {
      {"service", &kServiceAnswer, 403, R"({"code":200})",
       "failed to do request: orvane is in maintenance mode, you can only do read only requests"},
      {"service", &kServiceAnswer, 404, "{}", "failed to do request: target not found 404"},
      {"service", &kServiceAnswer, 200, R"({"code":400,"error":"x"})", "bad request: x"},
      {"service", &kServiceAnswer, 401, "<html>", "invalid JSON at byte 1: expected a value",
       ErrorKind::kNoLogin},
      {"session", &kSessionAnswer, 403, R"({"code":200})", ""},
      {"session", &kSessionAnswer, 404, "{}", "failed to do request: target not found 404"},
      {"session", &kSessionAnswer, 200, R"({"code":401})",
       "please authorize yourself with your credentials", ErrorKind::kNoLogin},
      {"login", &kLoginAnswer, 404, R"({"code":404})", ""},
      {"login", &kLoginAnswer, 500, "oops",
       "failed to decode response: invalid JSON at byte 1: expected a value"},
      {"binaries", &kBinariesAnswer, 200, R"({"code":204})", ""},
      {"binaries", &kBinariesAnswer, 507, R"({"error":"disk full"})",
       "request failed with http status code 507: disk full"},
      {"binaries", &kBinariesAnswer, 200, R"({"code":500,"error":"disk full"})",
       "internal server error: disk full"},
      {"binaries", &kBinariesAnswer, 401, R"({"code":200})",
       "please authorize yourself with your credentials", ErrorKind::kNoLogin},
      {"sync", &kSyncAnswer, 200, "not even JSON", ""},
      {"sync", &kSyncAnswer, 404, R"({"code":404,"error":"no project"})",
       "failed to synchronize project: no project"},
      {"sync", &kSyncAnswer, 500, "<html>",
       "error unmarshalling response: invalid JSON at byte 1: expected a value"},
      {"sync", &kSyncAnswer, 401, R"({"code":401,"error":"expired"})",
       "failed to synchronize project: expired", ErrorKind::kNoLogin},
      {"file set", &kFileSetAnswer, 200, R"({"code":500})", ""},
      {"file set", &kFileSetAnswer, 404, "{}", "failed to do request: target not found 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rule_name << " " << c.status << " " << c.body);
    // A new environment, stub and session for each row, so no reply or recorded request carries
    // over.
    ScriptedEnv t;
    auto stub = std::make_shared<StubHttpClient>();
    RunSession session(t.env, stub);
    stub->Register("POST", "http://api/x", {c.status, "", {}, c.body});
    Answer<EmptyResponse> answer;
    // Uses Call directly because HTTPRequest is tied to kServiceAnswer.
    auto done = Call(session, base::Deadline::None(),
                     {.method = "POST", .url = "http://api/x", .token = "t"}, *c.rule, answer);
    if (c.error.empty()) {
      EXPECT_TRUE(done.has_value()) << done.error().message();
    } else {
      ASSERT_FALSE(done.has_value());
      EXPECT_EQ(done.error().message(), c.error);
      // The message alone would not do: undecodable HTML under HTTP 401 has the reader's usual
      // wording, and only the kind shows that a login is needed.
      EXPECT_EQ(done.error().kind(), c.kind);
    }
  }
}

// What travels with a request besides its body.
TEST(Call, SendsTheCredentialAndTheTransportAsked) {
  // `headers` is the complete list expected, in the order httpRequest adds them: Content-Type,
  // Authorization, Cookie. The token "a;b c" goes whole into Authorization, but in the cookie it
  // loses the semicolon and is quoted for its blank.
  struct Case {
    Credential credential;
    std::string content_type;
    base::Headers headers;
  } cases[] = {
      {Credential::kHeaderAndCookie,
       "",
       {{"Authorization", "a;b c"}, {"Cookie", "access_token=\"ab c\""}}},
      {Credential::kHeader,
       "multipart/form-data; boundary=x",
       {{"Content-Type", "multipart/form-data; boundary=x"}, {"Authorization", "a;b c"}}},
      {Credential::kNone, "application/json", {{"Content-Type", "application/json"}}},
  };
  for (const auto& c : cases) {
    ScriptedEnv t;
    auto stub = std::make_shared<StubHttpClient>();
    RunSession session(t.env, stub);
    stub->Register("PUT", "http://api/x", {200, "", {}, "{}"});
    Answer<EmptyResponse> answer;
    // The reply "{}" has no code, which would fail under kEnvelope as code 0; kFileSetAnswer
    // judges nothing, so the call succeeds and the test can look at the request. The transport
    // flag is set for the kHeader row alone, which lets the checks below see it both on and off.
    ASSERT_TRUE(Call(session, base::Deadline::None(),
                     {.method = "PUT",
                      .url = "http://api/x",
                      .token = "a;b c",
                      .credential = c.credential,
                      .content_type = c.content_type,
                      .http1_no_proxy = c.credential == Credential::kHeader},
                     kFileSetAnswer, answer));
    auto requests = stub->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests[0];
    // Compares the whole list, so a header too many fails just as a missing one does.
    EXPECT_EQ(sent.headers, c.headers);
    // The single http1_no_proxy flag has to set both fields of the client's request.
    EXPECT_EQ(sent.force_http1, c.credential == Credential::kHeader);
    EXPECT_EQ(sent.no_proxy, c.credential == Credential::kHeader);
  }
}

}  // namespace
}  // namespace orvctl::api
