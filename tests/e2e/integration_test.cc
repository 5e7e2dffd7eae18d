// `orvctl integration add/update/delete` against a fake service, with a fake browser opener.

#include <gtest/gtest.h>

#include "tests/e2e/logged_in_repo.h"

namespace orvctl::testing {
namespace {

constexpr char kIdA[] = "01ARZ3NDEKTSV4RRFFQ69G5FA1";
constexpr char kIdB[] = "01ARZ3NDEKTSV4RRFFQ69G5FA2";
constexpr char kIdC[] = "01ARZ3NDEKTSV4RRFFQ69G5FA3";
constexpr char kAppLink[] = "https://github.com/apps/orvane";
constexpr char kDocLink[] =
    "https://docs.orvane.io/usage/1_initial_setup/index.html#integration-sources";
constexpr char kGithubDone[] =
    "Please visit the following link to complete the integration setup:\n"
    "https://github.com/apps/orvane";
constexpr char kDocDone[] =
    "Please visit the following link to complete the integration setup. The link below will "
    "guide you through the process:\n"
    "https://docs.orvane.io/usage/1_initial_setup/index.html#integration-sources";

class Integration : public LoggedInRepo {
 protected:
  void listProjects(const std::vector<std::string>& projects) {
    fake_.On("GET", "/v0/acme/projects", JsonReply(200, ProjectsAnswer(projects)));
  }
};

TEST_F(Integration, AddCreatesAndOpensTheCompletionPage) {
  repo_.Git({"remote", "add", "upstream", "https://me:s3cret@gitlab.com/group/sub/proj.git"});
  struct Case {
    std::vector<std::string> args;
    std::string body;
    std::string out;
    std::string link;
  } cases[] = {
      // The flags of add may follow "integration" directly.
      {{"integration", "-s", "github:acme/fw", "-p", "-i", "7"},
       R"({"vcs_references":{"github":{"organization":"acme","repository":"fw","installation":7}},"is_public":true})",
       std::string("Successfully set up integration with github:acme/fw.\n") + kGithubDone,
       kAppLink},
      {{"int", "add", "-r", "upstream", "-a", "tok", "-H", "-P", "8080"},
       R"({"vcs_references":{"gitlab":{"instance":"gitlab.com","organization":"group","repository":"sub/proj","project_id":0,"token":"tok","http":true,"port":8080}},"is_public":false})",
       std::string("Successfully set up integration with gitlab.com:group/sub/proj.\n") + kDocDone,
       kDocLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::filesystem::remove(opened());
    listProjects({ProjectJson(kIdA, "github", "https://github.com/other/repo"),
                  ProjectJson(kIdB, "github", "github:acme/fw", true)});
    fake_.On("POST", "/v0/project",
             JsonReply(200, std::string(R"({"code":201,"data":{"id":")") + kIdC + R"("}})"));
    size_t before = serviceRequests().size();
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(openedLinks(1), "1|" + c.link + "\n");
    auto all = serviceRequests();
    std::vector<RecordedRequest> requests(all.begin() + static_cast<long>(before), all.end());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/v0/acme/projects");
    EXPECT_EQ(requests[1].path, "/v0/project");
    EXPECT_EQ(requests[1].body, c.body);
    EXPECT_EQ(requests[1].Header("Authorization"), "api-token");
  }
}

TEST_F(Integration, AddListsExistingProjectsInsteadOfCreating) {
  repo_.Git({"remote", "set-url", "origin", "git@gitlab.com:Acme/FW.git"});
  listProjects({ProjectJson(kIdA, "gitlab", "https://gitlab.com/acme/fw", true),
                ProjectJson(kIdB, "github", "https://github.com/other/repo"),
                ProjectJson(kIdC, "gitlab", "https://gitlab.com/acme/fw")});
  auto r = run({"integration", "add", "-a", "tok"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "This remote is already integrated with an project. These are the existing projects:\n"
            "1: https://github.com/other/repo\n"
            "2: https://gitlab.com/acme/fw\n"
            "To modify an existing project, please use the 'integration update' command.\n");
  EXPECT_EQ(serviceRequests().size(), 1u);
  EXPECT_EQ(ReadFile(opened()), "");
}

TEST_F(Integration, RefusalsBeforeAnyProjectRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  } cases[] = {
      {{"integration", "-s", "gitlab.example:project"},
       "",
       "an access token is required for gitlab, you can provide it with -a ACCESS_TOKEN\ngo to "
       "\"https://docs.orvane.io/usage/1_initial_setup/index.html#integration-sources\" for more "
       "information\n"},
      {{"integration", "update", "-s", "gitlab.example:group/project"},
       "",
       "an access token is required for gitlab, you can provide it with -a ACCESS_TOKEN\ngo to "
       "\"https://docs.orvane.io/usage/1_initial_setup/index.html#integration-sources\" for more "
       "information\n"},
      {{"integration", "-s", "review.example:platform/fw"},
       "3\n",
       "Select source type:\n1. GitLab\n2. Gerrit\nEnter your choice (1 or 2): invalid choice: 3. "
       "Please enter 1 or 2\n"},
      {{"integration", "-s", "review.example:platform/fw", "-g", "nocolon"},
       "2\n",
       "Select source type:\n1. GitLab\n2. Gerrit\nEnter your choice (1 or 2): invalid auth "
       "format, expected username:password\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto r = run(c.args, c.input);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_TRUE(serviceRequests().empty());
}

TEST_F(Integration, UpdatePicksAProjectAndReplacesItsReference) {
  listProjects({ProjectJson(kIdA, "github", "https://github.com/preset/one", true),
                ProjectJson(kIdB, "gerrit", "https://review.example/platform/fw"),
                ProjectJson(kIdC, "github", "https://github.com/acme/fw")});
  fake_.On("GET", std::string("/v0/acme/project/") + kIdC,
           JsonReply(200, std::string(R"({"code":200,"data":{"id":")") + kIdC + R"("}})"));
  fake_.On("PUT", std::string("/v0/project/") + kIdC, JsonReply(200, R"({"code":200})"));
  auto r =
      run({"integration", "update", "-s", "review.example:platform/fw", "-g", "me:p:w"}, "2\n2\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Select source type:\n1. GitLab\n2. Gerrit\nEnter your choice (1 or 2): "
            "Select the project to update:\n"
            "1: https://review.example/platform/fw\n"
            "2: https://github.com/acme/fw\n"
            "Successfully updated project.\n" +
                std::string(kDocDone));
  auto requests = serviceRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "PUT");
  // Without -p the project becomes private.
  EXPECT_EQ(
      requests[2].body,
      R"({"vcs_references":{"gerrit":{"host":"review.example","project":"platform/fw","username":"me","password":"p:w"}},"is_public":false})");
  EXPECT_EQ(openedLinks(1), std::string("1|") + kDocLink + "\n");
}

TEST_F(Integration, ProjectChoiceFailures) {
  struct Case {
    std::vector<std::string> projects;
    std::string input;
    std::string out;
  } cases[] = {
      {{ProjectJson(kIdA, "github", "https://github.com/a/b")},
       "0\n",
       "Select the project to delete:\n1: https://github.com/a/b\n"
       "invalid index, must be between 1 and 1\n"},
      {{ProjectJson(kIdA, "github", "https://github.com/a/b")},
       "2\n",
       "Select the project to delete:\n1: https://github.com/a/b\n"
       "invalid index, must be between 1 and 1\n"},
      {{ProjectJson(kIdA, "github", "https://github.com/a/b")},
       "one\n",
       "Select the project to delete:\n1: https://github.com/a/b\nfailed to read input\n"},
      {{ProjectJson(kIdA, "github", "https://github.com/a/b", true)},
       "1\n",
       "Select the project to delete:\ninvalid index, must be between 1 and 0\n"},
      {{}, "1\n", "no projects found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    listProjects(c.projects);
    auto r = run({"integration", "delete"}, c.input);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.out);
  }
  // update shares the choice.
  listProjects({});
  EXPECT_EQ(run({"integration", "update", "-s", "github:a/b"}).out, "no projects found\n");
  for (const auto& request : serviceRequests()) EXPECT_EQ(request.method, "GET");
}

TEST_F(Integration, DeleteAsksFirst) {
  listProjects({ProjectJson(kIdA, "github", "https://github.com/a/b")});
  fake_.On("DELETE", std::string("/v0/project/") + kIdA, JsonReply(200, R"({"code":200})"));
  const std::string question =
      "Select the project to delete:\n1: https://github.com/a/b\n"
      "Are you sure you want to delete project https://github.com/a/b? (y/n)\n";
  struct Case {
    std::string answer;
    std::string after;
    bool deleted;
  } cases[] = {
      {"Y\n", "Successfully deleted project.\n", true},
      {"YES\n", "Successfully deleted project.\n", true},
      {"n\n", "", false},
      {"no\n", "", false},
      {"maybe\n", "", false},
      {"\n", "failed to read input: unexpected newline\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    size_t before = serviceRequests().size();
    auto r = run({"integration", "delete"}, "1\n" + c.answer);
    // Declining is no failure; an answer that cannot be read is.
    EXPECT_EQ(r.exit_code, c.after.starts_with("failed") ? 1 : 0);
    EXPECT_EQ(r.out, question + c.after);
    auto requests = serviceRequests();
    EXPECT_EQ(requests.size() - before, c.deleted ? 2u : 1u);
    if (c.deleted) {
      EXPECT_EQ(requests.back().method, "DELETE");
    }
  }
}

TEST_F(Integration, MissingOpenerFailsAfterTheLink) {
  listProjects({});
  fake_.On("POST", "/v0/project",
           JsonReply(200, std::string(R"({"code":201,"data":{"id":")") + kIdC + R"("}})"));
  auto r = run({"integration", "-s", "github:acme/fw"}, "", {}, repo_.tmp().path().string());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, std::string("Successfully set up integration with github:acme/fw.\n") +
                       kGithubDone + "exec: \"xdg-open\": executable file not found in $PATH\n");
}

TEST_F(Integration, SlowOpenerIsNotWaitedFor) {
  // An opener that keeps running must neither hold the command nor its output stream.
  std::ofstream(bin() / "xdg-open") << "#!/bin/sh\nsleep 30\n";
  listProjects({});
  fake_.On("POST", "/v0/project",
           JsonReply(200, std::string(R"({"code":201,"data":{"id":")") + kIdC + R"("}})"));
  auto start = std::chrono::steady_clock::now();
  auto r = run({"integration", "-s", "github:acme/fw"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.out,
            std::string("Successfully set up integration with github:acme/fw.\n") + kGithubDone);
}

TEST_F(Integration, ServiceRefusals) {
  listProjects({});
  fake_.On("POST", "/v0/project", JsonReply(200, R"({"code":200})"));
  EXPECT_EQ(run({"integration", "-s", "github:acme/fw"}).out, "failed to set up integration: \n");
  fake_.On("POST", "/v0/project", JsonReply(200, R"({"code":400,"error":"duplicate"})"));
  EXPECT_EQ(run({"integration", "-s", "github:acme/fw"}).out,
            "failed to set up integration: add project: bad request: duplicate\n");
  fake_.On("GET", "/v0/acme/projects", JsonReply(200, R"({"code":500,"error":"down"})"));
  EXPECT_EQ(run({"integration", "-s", "github:acme/fw"}).out,
            "get project: internal server error: down\n");
  EXPECT_EQ(run({"integration", "delete"}).out,
            "failed to get existing projects: get project: internal server error: down\n");
}

}  // namespace
}  // namespace orvctl::testing
