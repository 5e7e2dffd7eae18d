// `orvctl secrets update` and `orvctl secrets get` against a fake service.

#include <gtest/gtest.h>

#include "tests/e2e/workflow_service.h"

namespace orvctl::testing {
namespace {

const std::string kSecretsPath = "/v0/workflow/secrets/" + WorkflowId(0, 1);

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.SetProjects({{"git.example.com/fw.git", {{"build"}, {"deploy", true, {"A", "B"}}}}});
  }
  WorkflowService service_;
};

TEST_F(Secrets, UpdatePicksInteractivelyAndSendsTheSecret) {
  service_.fake.On("PUT", kSecretsPath, JsonReply(200, R"({"code":200,"data":{}})"));
  auto r = service_.Run({"secrets", "update", "API_KEY", "s3cr3t value"}, "2\n");
  EXPECT_EQ(r.out,
            "Available workflows:\ngit.example.com/fw.git\n 1. build\n 2. deploy\n"
            "Select a workflow (defaults to first): Selected workflow: deploy\n"
            "successfully updated secret for workflow deploy\n");
  auto puts = service_.Received("PUT", kSecretsPath);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, R"({"key":"API_KEY","value":"s3cr3t value"})");
  EXPECT_EQ(puts[0].Header("Authorization"), "api-token");
}

TEST_F(Secrets, VerboseDumpNeverShowsTheValue) {
  service_.fake.On("PUT", kSecretsPath, JsonReply(200, R"({"code":200,"data":{"name":"deploy"}})"));
  auto r = service_.Run({"-v", "secrets", "update", "-w", "deploy", "K", "s3cr3t"}, "");
  EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PUT " + kSecretsPath + " HTTP/1.1\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("successfully updated secret for workflow deploy\n"), std::string::npos);
  EXPECT_EQ(service_.Received("PUT", kSecretsPath).size(), 1u);
}

TEST_F(Secrets, UpdateFailures) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;
  } cases[] = {
      {"code 201", JsonReply(200, R"({"code":201})"), "failed to update secret\nerror: \n"},
      {"code 400", JsonReply(200, R"({"code":400,"error":"bad key"})"),
       "failed to update secret\nerror: bad request: bad key\n"},
      {"404", JsonReply(404, ""),
       "failed to update secret\nerror: failed to do request: target not found 404\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.fake.On("PUT", kSecretsPath, c.reply);
    auto r = service_.Run({"secrets", "update", "-w", "deploy", "K", "V"}, "");
    EXPECT_EQ(r.out, "Selected workflow: deploy\n" + c.error);
  }
  // Selection errors pass unchanged.
  auto r = service_.Run({"secrets", "update", "-w", "nope", "K", "V"}, "");
  EXPECT_EQ(r.out, "workflow 'nope' not found in any project\n");
}

TEST_F(Secrets, Get) {
  auto two = service_.Run({"secrets", "get", "-w", "deploy"}, "");
  EXPECT_EQ(two.out, "Selected workflow: deploy\nSecrets:\n0. A\n1. B\n");
  auto none = service_.Run({"s", "get", "-w", "build"}, "");
  EXPECT_EQ(none.out, "Selected workflow: build\nno secrets");
  EXPECT_TRUE(service_.fake.unexpected().empty());
}

// --json prints the workflow as the service sent it: members the program does not know stay, in
// their order, and none is added (no zero-valued user, no empty project).
TEST_F(Secrets, GetJsonIsTheWorkflowAsSent) {
  const std::string sent =
      R"({"name":"deploy","id":")" + WorkflowId(0, 0) +
      R"(","secrets":["A"],"runner":{"pool":"lab-2","tags":[1.50,null]},"disabled":false})";
  service_.fake.On("GET", "/v0/acme/workflows",
                   JsonReply(200, R"({"code":200,"data":[{"project":{"vcs_reference":{"url":)"
                                  R"("git.example.com/fw.git"}},"workflows":[)" +
                                      sent + "]}]}"));
  // No banner to cut: the document is all there is on standard output.
  auto r =
      RunOrvctl({"secrets", "get", "-w", "deploy", "--json"},
                {.cwd = service_.home.path(), .env = {{"HOME", service_.home.path().string()}}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"name\": \"deploy\",\n  \"id\": \"" + WorkflowId(0, 0) +
                       "\",\n  \"secrets\": [\n    \"A\"\n  ],\n  \"runner\": {\n"
                       "    \"pool\": \"lab-2\",\n    \"tags\": [\n      1.50,\n      null\n"
                       "    ]\n  },\n  \"disabled\": false\n}\n");
}

}  // namespace
}  // namespace orvctl::testing
