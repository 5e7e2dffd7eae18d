// Answers of the service that are malformed, carry text strict UTF-8 refuses, or are large but
// honest, as `orvctl` meets them against a fake service.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/workflow_service.h"
#include "tests/support/fake_service.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

constexpr char kToken[] = "tok-7f3a-SECRET-c91e";

// A login answer that stops parsing at or after the token: the error says where, never what.
TEST(Answers, ALoginAnswerThatDoesNotParseShowsNoToken) {
  const std::string token = kToken;
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"no comma after the token", R"({"code":200,"data":{"token":")" + token + R"(" "user":{}}})"},
      {"cut inside the token", R"({"code":200,"data":{"token":")" + token},
      {"control character in the token", R"({"code":200,"data":{"token":")" + token + "\x01\"}}"},
      {"garbage after the token", R"({"code":200,"data":{"token":)" + token + "}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    TempDir home;
    Reply reply = JsonReply(200, c.body);
    reply.headers = {{"Set-Cookie", std::string("access_token=") + kToken},
                     {"Set-Cookie", "refresh_token=r"}};
    fake.On("POST", "/login", reply);
    auto r = RunOrvctl({"login", "ada@example.com", "pw", "--api", fake.url()},
                       {.cwd = home.path(), .env = {{"HOME", home.path().string()}}});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("login failed: failed to decode response: invalid JSON at byte "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find(token.substr(4, 12)), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(token.substr(4, 12)), std::string::npos) << r.err;
  }
}

// Bad UTF-8 and a lone surrogate read as U+FFFD, and an identifier with a character outside the
// base-32 alphabet, leave the listing usable.
TEST(Answers, NamesStrictUtf8RefusesAndOddIdentifiersKeepTheListing) {
  WorkflowService service;
  service.fake.On(
      "GET", "/v0/acme/workflows",
      JsonReply(200, R"({"code":200,"data":[{"project":{"vcs_reference":{"url":"fw.git"}},)"
                     R"("workflows":[{"id":"01J0000000000000000000000U","name":"odd\ud800name",)"
                     R"("secrets":["s\udc00\ud83d\ude00"]},)"
                     R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5P01","name":"raw)"
                     "\xff\xfe"
                     R"(","secrets":["A"]}]}]})"));
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string input, picked;
  } cases[] = {
      {"1\n",
       "Selected workflow: odd" + fffd + "name\nSecrets:\n0. s" + fffd + "\xF0\x9F\x98\x80\n"},
      {"2\n", "Selected workflow: raw" + fffd + fffd + "\nSecrets:\n0. A\n"},
  };
  const std::string listing = "Available workflows:\nfw.git\n 1. odd" + fffd + "name\n 2. raw" +
                              fffd + fffd + "\nSelect a workflow (defaults to first): ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = service.Run({"secrets", "get"}, c.input);
    EXPECT_EQ(r.out, listing + c.picked);
  }
}

// A listing of 100,000 workflows, over 10 MB, is read whole.
TEST(Answers, ALargeHonestListingIsRead) {
  WorkflowService service;
  constexpr int kWorkflows = 100000;
  std::string workflows;
  for (int i = 0; i < kWorkflows; ++i) {
    if (i > 0) workflows += ',';
    workflows += R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5P00","name":"w)" + std::to_string(i) +
                 R"(","description":"a workflow of the listing","disabled":false,"secrets":[]})";
  }
  std::string body = R"({"code":200,"data":[{"project":{"vcs_reference":{"url":"fw.git"}},)"
                     R"("workflows":[)" +
                     workflows +
                     R"(,{"id":"01ARZ3NDEKTSV4RRFFQ69G5P01","name":"last",)"
                     R"("secrets":["KEY"]}]}]})";
  ASSERT_GT(body.size(), 10'000'000u);
  service.fake.On("GET", "/v0/acme/workflows", JsonReply(200, body));
  auto r = service.Run({"secrets", "get", "-w", "last"});
  EXPECT_EQ(r.out, "Selected workflow: last\nSecrets:\n0. KEY\n") << r.err;
}

}  // namespace
}  // namespace orvctl::testing
