// Requests whose connection ends before the service answers: a request that changes something is
// never sent a second time and the command fails saying so; a read is sent again.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/pipeline_repo.h"

namespace orvctl::testing {
namespace {

constexpr char kCarriedOut[] =
    "the connection ended before the service answered; the service may have carried out the "
    "request, so check it before running the command again\n";

class Unanswered : public PipelineRepo {};

TEST_F(Unanswered, ChangingRequestReachesTheServiceOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string method;  // the request whose connection ends unanswered
    std::string path;
    std::string op;  // how errors name the method
  } cases[] = {
      {"job's upload",
       {"job", "-w", "nightly", "Binary=build/coreboot.rom"},
       "",
       "POST",
       kBinariesPath,
       "Post"},
      {"job", {"job", "-w", "nightly", "Binary=build/coreboot.rom"}, "", "POST", kJobPath, "Post"},
      {"sync", {"sync", "--yes", "-f", "-r", "upstream"}, "", "POST", kSyncPath, "Post"},
      {"integration add",
       {"integration", "add", "-s", "github:acme/other"},
       "",
       "POST",
       "/v0/project",
       "Post"},
      {"integration delete",
       {"integration", "delete"},
       "1\ny\n",
       "DELETE",
       std::string("/v0/project/") + kPipelineProject,
       "Delete"},
      {"secrets update",
       {"secrets", "update", "K", "V", "-w", "nightly"},
       "",
       "PUT",
       kSecretsPath,
       "Put"},
      {"files delete", {"files", "delete", "fw"}, "", "DELETE", kFileSetPath, "Delete"},
      // The file-set uploads go out on a connection of their own, their first request.
      {"files add",
       {"files", "add", "fw", "build/coreboot.rom"},
       "n\n",
       "POST",
       "/v0/files",
       "Post"},
      {"files update",
       {"files", "update", "fw", "build/coreboot.rom"},
       "",
       "PUT",
       kFileSetPath,
       "Put"},
      {"login",
       {"login", "ada@example.com", "pw", "--api", fake_.url()},
       "",
       "POST",
       "/login",
       "Post"},
  };
  fake_.On("POST", "/login", JsonReply(401, R"({"code":401,"error":"wrong"})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Were the request sent again, the service would answer it: the run would pass.
    fake_.OnNext(c.method, c.path, Reply{.close_unanswered = true});
    size_t before = fake_.requests().size();
    auto r = exec(c.args, {.stdin_data = c.input});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.op + " \"" + fake_.url() + c.path), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(kCarriedOut)) << r.out;
    // The service read the request whole, once, and nothing after it.
    auto all = fake_.requests();
    std::vector<std::string> sent;
    for (auto request = all.begin() + static_cast<long>(before); request != all.end(); ++request) {
      EXPECT_TRUE(request->body_complete);
      sent.push_back(request->method + " " + request->path);
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), c.method + " " + c.path), 1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), c.method + " " + c.path);
    SucceedEverywhere();
  }
}

TEST_F(Unanswered, ReadIsSentAgainOnANewConnection) {
  // The banner's session check, then the list on the same kept connection.
  fake_.OnNext("GET", "/v0/acme/workflows", Reply{.close_unanswered = true});
  size_t before = fake_.requests().size();
  auto r = exec({"secrets", "get", "-w", "nightly"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Selected workflow: nightly\nSecrets:\n0. A\n1. B\n");
  auto all = fake_.requests();
  ASSERT_EQ(all.size() - before, 3u);
  const auto* sent = &all[before];
  EXPECT_EQ(sent[0].path, "/session");
  EXPECT_EQ(sent[1].path, "/v0/acme/workflows");
  EXPECT_EQ(sent[1].connection, sent[0].connection);
  EXPECT_EQ(sent[2].path, "/v0/acme/workflows");
  EXPECT_NE(sent[2].connection, sent[1].connection);
}

}  // namespace
}  // namespace orvctl::testing
