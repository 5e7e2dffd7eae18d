/*
 * Checks how one workflow's latest job request is pulled out of a workflow listing, first from
 * bodies passed in directly and then through a session whose HTTP answers are scripted. The
 * decoding tests pin down that the request's text comes back unchanged and which bodies fail. The
 * polling tests queue answers on a stub client and compare what each failure reports, including
 * whether IsTransient accepts it.
 */
#include "orvctl/jobs/workflow_request.h"

#include <string>

#include <gtest/gtest.h>

#include "orvctl/api/run_session.h"
#include "tests/support/fake_env.h"
#include "tests/support/stub_http_client.h"

namespace orvctl::jobs {
namespace {

constexpr char kOurs[] = "01ARZ3NDEKTSV4RRFFQ69G5FAW";
// The uneven spaces would be lost if the request were parsed and written out again, so comparing
// raw with this constant shows that the sent bytes are kept.
constexpr char kRequest[] =
    R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FA1", "status" : "running","extra":{"kept":[1.50,true]}})";

base::Ulid ours() { return *base::ParseUlid(kOurs); }

// The first body also lists another workflow whose request has a number as its id, which must not
// fail the decode. The second puts the request ahead of the id that tells whose it is, so the
// decoder cannot rely on key order.
TEST(DecodeListedRequest, TakesTheWorkflowsRequestAsSentAndOnlyIt) {
  struct Case {
    std::string name;
    std::string body;
    bool shown;
  } cases[] = {
      {"the id before the request",
       std::string(R"({"code":200,"data":[{"project":{"id":"x"},"workflows":[)"
                   R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAX","latest_job_request":{"id":7}},)"
                   R"({"id":")") +
           kOurs + R"(","name":"ci","latest_job_request":)" + kRequest + "}]}]}",
       true},
      {"the id after the request, a second project",
       std::string(R"({"data":[{"workflows":null},{"workflows":[{"latest_job_request":)") +
           kRequest + R"(,"id":")" + kOurs + R"("}]}],"code":200})",
       true},
      {"no request shown",
       std::string(R"({"code":200,"data":[{"workflows":[{"id":")") + kOurs +
           R"(","latest_job_request":null}]}]})",
       false},
      {"the workflow not listed", R"({"code":200,"data":[{"workflows":[]}]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto listed = DecodeListedRequest(c.body, ours());
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    EXPECT_EQ(listed->code, 200);
    ASSERT_EQ(listed->request.has_value(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(listed->request->status, "running");
    EXPECT_EQ(listed->request->raw, kRequest);
  }
}

// Syntax errors count bytes from 1: the first body is 48 bytes long and stops after a comma, so
// the missing key is reported at byte 49. The id "short" is an error because it sits in the wanted
// workflow's own request.
TEST(DecodeListedRequest, FailsForWhatItReads) {
  struct Case {
    std::string body, error;
  } cases[] = {
      {R"({"code":200,"data":[{"workflows":[{"id":"x"}]}],)",
       "invalid JSON at byte 49: expected a key"},
      {R"({"code":"200"})", "type must be number, but is string"},
      {R"({"data":{"workflows":[]}})", "type must be array, but is object"},
      {std::string(R"({"data":[{"workflows":[{"id":")") + kOurs +
           R"(","latest_job_request":{"id":"short"}}]}]})",
       "ulid: bad data size when unmarshaling"},
      {"<html>bad gateway</html>", "invalid JSON at byte 1: expected a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto listed = DecodeListedRequest(c.body, ours());
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().message(), c.error);
  }
}

// Six answers are queued for one URL and used in the order they were registered, one for each
// call. A poll that retried by itself would use up a later answer and shift the expectations after
// it.
TEST(PollListedRequest, TellsWhetherAndHowTheServiceAnswered) {
  const api::AuthToken token{.token = "t", .api_url = "https://api.test", .user_org = "Org"};
  // The path has the organisation in lower case although the token says "Org".
  const std::string url = "https://api.test/v0/org/workflows";
  const std::string listing = std::string(R"({"code":200,"data":[{"workflows":[{"id":")") + kOurs +
                              R"(","latest_job_request":)" + kRequest + "}]}]}";
  testing::ScriptedEnv scripted;
  auto stub = std::make_shared<testing::StubHttpClient>();
  api::RunSession session(scripted.env, stub);
  stub->RegisterError("GET", url, "Couldn't connect to server");
  stub->Register("GET", url,
                 {.status = 503, .headers = {{"retry-after", "30"}}, .body = "<html>busy</html>"});
  // The HTTP status is 200 but the body's code is 500, and the error must carry the latter.
  stub->Register("GET", url, {.status = 200, .body = R"({"code":500,"error":"db down"})"});
  stub->Register("GET", url, {.status = 401, .body = R"({"code":401})"});
  stub->Register("GET", url, {.status = 404, .body = ""});
  stub->Register("GET", url, {.status = 200, .body = listing});

  struct Want {
    bool answered;
    int status;
    std::string retry_after, error;
    bool transient;
  } wants[] = {
      {false, 0, "", "get workflows: Couldn't connect to server", true},
      {true, 503, "30", "get workflows: the service answered with HTTP status 503", true},
      {true, 500, "", "get workflows: internal server error: db down", true},
      {true, 401, "", "get workflows: please authorize yourself with your credentials", false},
      {true, 404, "", "get workflows: failed to do request: target not found 404", false},
  };
  for (const auto& want : wants) {
    SCOPED_TRACE(want.error);
    auto polled = PollListedRequest(session, base::Deadline::None(), token, ours());
    ASSERT_FALSE(polled.has_value());
    EXPECT_EQ(polled.error().answered, want.answered);
    EXPECT_EQ(polled.error().status, want.status);
    EXPECT_EQ(polled.error().retry_after, want.retry_after);
    EXPECT_EQ(polled.error().error.message(), want.error);
    EXPECT_EQ(IsTransient(polled.error()), want.transient);
  }
  auto polled = PollListedRequest(session, base::Deadline::None(), token, ours());
  ASSERT_TRUE(polled.has_value());
  // The outer value says that the poll succeeded, the inner one that the listing showed a request.
  ASSERT_TRUE(polled->has_value());
  EXPECT_EQ((*polled)->raw, kRequest);
  EXPECT_TRUE(stub->AllUsed());
  for (const auto& request : stub->requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(base::HeaderValue(request.headers, "Authorization"), "t");
  }
}

// The added "get workflows" text must not hide the error's kind. The body has no code, so the HTTP
// status 401 alone has to lead to kNoLogin.
TEST(PollListedRequest, AMissingLoginKeepsItsKind) {
  const api::AuthToken token{.token = "t", .api_url = "https://api.test", .user_org = "o"};
  testing::ScriptedEnv scripted;
  auto stub = std::make_shared<testing::StubHttpClient>();
  api::RunSession session(scripted.env, stub);
  stub->Register("GET", "https://api.test/v0/o/workflows", {.status = 401, .body = "{}"});
  auto polled = PollListedRequest(session, base::Deadline::None(), token, ours());
  ASSERT_FALSE(polled.has_value());
  EXPECT_EQ(polled.error().error.kind(), ErrorKind::kNoLogin);
}

}  // namespace
}  // namespace orvctl::jobs
