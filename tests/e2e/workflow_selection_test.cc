// Choosing the one workflow that `secrets get` (and `job`, `secrets update`) act on.

#include <gtest/gtest.h>

#include "tests/e2e/workflow_service.h"
#include "tests/support/git_fixture.h"

namespace orvctl::testing {
namespace {

// Three projects (and a preset one, never shown); each workflow's only secret names it, so that
// the output tells which one was picked.
std::vector<FakeProject> threeProjects() {
  // The name smoke sits in alpha, beta and the preset project, so it is the duplicate that needs a
  // question, while deploy sits in gamma alone and can be found by name. The smoke of alpha is
  // disabled, which lets the cases show that such a workflow is still offered and picked. The
  // preset stands between alpha and beta so that a wrongly counted preset would shift the numbers
  // after it.
  return {
      {"git.example.com/team/alpha.git",
       {{"build", false, {"alpha-build"}}, {"smoke", true, {"alpha-smoke"}}}},
      {"preset/fw.git", {{"smoke", false, {"preset-smoke"}}}, true},
      {"git.example.com/team/beta.git", {{"smoke", false, {"beta-smoke"}}}},
      {"git.example.com/team/gamma.git", {{"deploy", false, {"gamma-deploy"}}}},
  };
}

// Numbers are given after presets are dropped: beta is the third entry of threeProjects() but its
// workflow is 2.1. The text ends without a newline because the typed answer comes from standard
// input and is not echoed, so the next output follows on the same line.
constexpr char kThreeList[] =
    "Available workflows:\n"
    "git.example.com/team/alpha.git\n 1.1. build\n 1.2. smoke\n"
    "git.example.com/team/beta.git\n 2.1. smoke\n"
    "git.example.com/team/gamma.git\n 3.1. deploy\n"
    "Select a workflow (defaults to first): ";

// Gamma has no smoke and the preset is left out, so two candidates remain, numbered from 1 for
// this question.
constexpr char kSmokeQuestion[] =
    "Multiple projects have the workflow 'smoke'\nSelect a project:\n"
    " 1. git.example.com/team/alpha.git\n 2. git.example.com/team/beta.git\n"
    "Select a project (default - 1): ";

// Fits a workflow with exactly one secret, whose number is 0. The secret matters more than the
// name: both smoke workflows print the same first line, and only alpha-smoke or beta-smoke tells
// them apart.
std::string picked(const std::string& workflow, const std::string& secret) {
  return "Selected workflow: " + workflow + "\nSecrets:\n0. " + secret + "\n";
}

// One run of `secrets get` with further arguments. The input is all of standard input: "" means it
// has ended before any answer, while "\n" is an empty answer, and the two give different results.
// The expected output is compared whole, so a question that should not be asked fails the case as
// well.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
};

// The cases share one service and see the projects last set on it. An empty cwd makes Run use the
// home folder.
void runCases(const WorkflowService& service, const std::vector<Case>& cases,
              const std::filesystem::path& cwd = {}) {
  for (const auto& c : cases) {
    // The checks below sit on the same lines for each case, so the trace is what names the failing
    // one.
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"secrets", "get"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = service.Run(args, c.input, cwd);
    // A selection that fails fails the command.
    EXPECT_EQ(r.exit_code, c.out.find("failed to get workflow: ") == std::string::npos ? 0 : 1);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(WorkflowSelection, ShortcutAndPresets) {
  WorkflowService service;
  // The preset holds two workflows, so counting it would leave three to choose from and bring up
  // the list instead of the shortcut.
  service.SetProjects({{"preset/a.git", {{"x"}, {"y"}}, true},
                       {"git.example.com/only.git", {{"only", false, {"s"}}}}});
  // Nothing asked; names given must name the only workflow and its project.
  runCases(service, {{"shortcut", {}, "", picked("only", "s")},
                     {"shortcut, names that match",
                      {"-w", "only", "-p", "git.example.com/only.git"},
                      "",
                      picked("only", "s")},
                     {"shortcut, another workflow",
                      {"-w", "production"},
                      "",
                      "failed to get workflow: workflow 'production' not found in any project\n"},
                     {"shortcut, another workflow of the project",
                      {"-w", "production", "-p", "git.example.com/only.git"},
                      "",
                      "failed to get workflow: workflow 'production' not found in project "
                      "'git.example.com/only.git'\n"},
                     {"shortcut, another project",
                      {"-w", "only", "-p", "nope"},
                      "",
                      "failed to get workflow: project 'nope' not found\n"}});
  // A secret meant for another workflow is not written into the only one, nor a job started.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"secrets", "update", "PROD_KEY", "v", "-w", "production"},
        std::vector<std::string>{"job", "-w", "production"}}) {
    // Both runs name a workflow that does not exist; the trace shows "secrets" or "job".
    SCOPED_TRACE(args[0]);
    auto r = service.Run(args);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    // A search for the message, not an exact match, since two different commands share this check.
    EXPECT_NE(r.out.find("workflow 'production' not found in any project"), std::string::npos)
        << r.out;
  }
  // The exit code alone would not show a write sent before the failure, so the recorded requests
  // are checked too. They include those of the runs above, which also only read.
  for (const auto& request : service.fake.requests()) {
    EXPECT_EQ(request.method, "GET") << request.path;
  }

  // With the presets dropped nothing is left, which has its own error and not an empty list with a
  // question.
  service.SetProjects({{"preset/a.git", {{"x"}}, true}});
  runCases(service, {{"presets only",
                      {},
                      "",
                      "failed to get workflow: no projects found, please integrate a repository "
                      "first\n"}});
}

TEST(WorkflowSelection, ByNameAndProject) {
  WorkflowService service;
  service.SetProjects(threeProjects());
  // The duplicate-name question is lenient: " 2 " is trimmed and picks beta, while 0, 3 and "2 2"
  // are no valid choice among two and fall back to the first project, alpha. Ended input is an
  // error instead. An unknown project is reported before the workflow is looked for, with or
  // without -w.
  runCases(service,
           {
               {"one project holds it", {"-w", "deploy"}, "", picked("deploy", "gamma-deploy")},
               {"disabled workflows can be picked",
                {"-w", "smoke", "-p", "git.example.com/team/alpha.git"},
                "",
                picked("smoke", "alpha-smoke")},
               {"duplicate name, empty answer",
                {"-w", "smoke"},
                "\n",
                kSmokeQuestion + picked("smoke", "alpha-smoke")},
               {"duplicate name, 2",
                {"-w", "smoke"},
                " 2 \n",
                kSmokeQuestion + picked("smoke", "beta-smoke")},
               {"duplicate name, 0",
                {"-w", "smoke"},
                "0\n",
                kSmokeQuestion + picked("smoke", "alpha-smoke")},
               {"duplicate name, 3",
                {"-w", "smoke"},
                "3\n",
                kSmokeQuestion + picked("smoke", "alpha-smoke")},
               {"duplicate name, two words",
                {"-w", "smoke"},
                "2 2\n",
                kSmokeQuestion + picked("smoke", "alpha-smoke")},
               // Standard input is not a terminal: nobody is there to take the default.
               {"duplicate name, end of input",
                {"-w", "smoke"},
                "",
                kSmokeQuestion + std::string("failed to get workflow: no answer to \"Select a "
                                             "project\": standard input has ended; name the "
                                             "project with -p\n")},
               {"-p decides",
                {"-w", "smoke", "-p", "git.example.com/team/beta.git"},
                "",
                picked("smoke", "beta-smoke")},
               {"unknown workflow",
                {"-w", "nope"},
                "",
                "failed to get workflow: workflow 'nope' not found in any project\n"},
               {"workflow not in the project",
                {"-w", "deploy", "-p", "git.example.com/team/beta.git"},
                "",
                "failed to get workflow: workflow 'deploy' not found in project "
                "'git.example.com/team/beta.git'\n"},
               {"unknown project with -w",
                {"-w", "smoke", "-p", "zzz"},
                "",
                "failed to get workflow: project 'zzz' not found\n"},
               {"unknown project without -w",
                {"-p", "zzz"},
                "",
                "failed to get workflow: project 'zzz' not found\n"},
               {"preset projects are never matched",
                {"-p", "preset/fw.git"},
                "",
                "failed to get workflow: project 'preset/fw.git' not found\n"},
           });
}

TEST(WorkflowSelection, FromTheList) {
  WorkflowService service;
  service.SetProjects(threeProjects());
  // With a single project the rows drop the project number: "2. smoke" here, "1.2. smoke" in
  // kThreeList. Being a std::string, it can be joined to a literal directly, whereas kThreeList is
  // an array and needs one side wrapped in std::string.
  const std::string one_list =
      "Available workflows:\ngit.example.com/team/alpha.git\n 1. build\n 2. smoke\n"
      "Select a workflow (defaults to first): ";
  // Narrowed to alpha, the answer is read as one number from its leading digits, so "1.2" means 1
  // and picks build, not smoke. Unlike the duplicate-name question, a number out of range is an
  // error here.
  const std::vector<std::string> alpha = {"-p", "git.example.com/team/alpha.git"};
  // Outside any repository: no detection question.
  runCases(
      service,
      {
          {"2.1", {}, "2.1\n", kThreeList + picked("smoke", "beta-smoke")},
          {"2.1x", {}, "2.1x\n", kThreeList + picked("smoke", "beta-smoke")},
          {"2",
           {},
           "2\n",
           kThreeList + std::string("failed to get workflow: invalid selection, expected format: "
                                    "project.workflow (e.g. 1.2)\n")},
          {"4.1",
           {},
           "4.1\n",
           kThreeList + std::string("failed to get workflow: invalid project number: 4\n")},
          {"3.2",
           {},
           "3.2\n",
           kThreeList + std::string("failed to get workflow: invalid workflow number: 2\n")},
          {"empty answer", {}, "\n", kThreeList + picked("build", "alpha-build")},
          {"end of input",
           {},
           "",
           kThreeList + std::string("failed to get workflow: no answer to \"Select a workflow\": "
                                    "standard input has ended; name the workflow with -w\n")},
          {"one project, 2", alpha, "2\n", one_list + picked("smoke", "alpha-smoke")},
          {"one project, 1.2", alpha, "1.2\n", one_list + picked("build", "alpha-build")},
          {"one project, 0", alpha, "0\n",
           one_list + "failed to get workflow: invalid workflow number: 0\n"},
          {"one project, x", alpha, "x\n",
           one_list + "failed to get workflow: invalid selection, expected a number (e.g. 1)\n"},
      });

  // The first project has no workflows, and the only workflow of the second has no secrets.
  service.SetProjects({{"git.example.com/empty.git", {}}, {"git.example.com/b.git", {{"w"}}}});
  // An empty project keeps its heading and its number, so the workflow of b.git is 2.1 and not
  // 1.1.
  const std::string list =
      "Available workflows:\ngit.example.com/empty.git\ngit.example.com/b.git\n 2.1. w\n"
      "Select a workflow (defaults to first): ";
  // The default is the first workflow of the first project, not the first one that exists, so an
  // empty answer fails although 2.1 can be picked. When no workflow is left at all, the failure
  // comes before any question: input has ended, yet the error is not about a missing answer.
  runCases(service,
           {
               {"first project empty, empty answer",
                {},
                "\n",
                list + "failed to get workflow: no workflows available\n"},
               {"first project empty, 2.1", {}, "2.1\n", list + "Selected workflow: w\nno secrets"},
               {"no workflow at all",
                {"-p", "git.example.com/empty.git"},
                "",
                "Available workflows:\ngit.example.com/empty.git\n"
                "failed to get workflow: no workflows found\n"},
           });
}

TEST(WorkflowSelection, DetectionFromOrigin) {
  WorkflowService service;
  auto projects = threeProjects();
  // The listed URL has a slash where the origin set below has a colon, so detection has to match
  // the two forms. Two workflows make the list appear even after the project is accepted.
  projects.push_back(
      {"gitserver/team/fw.git", {{"fw-a", false, {"fw-a"}}, {"fw-b", false, {"fw-b"}}}});
  service.SetProjects(projects);
  GitRepo repo;
  // Git refuses set-url for a remote that does not exist, so this relies on the fixture's
  // repository having an origin.
  repo.Git({"remote", "set-url", "origin", "gitserver:team/fw.git"});
  // The question shows the origin as git holds it; later messages name the project by its listed
  // URL.
  const std::string question =
      "Detected project: gitserver:team/fw.git\nWould you like to use this project? (y/N): ";
  // Both "yes" and "YES" accept; "n" and an empty answer decline, and the search then covers all
  // projects, as the differing errors show. In "yes\n2\n" the first line answers the detection and
  // the second the list. Detection is asked with -w only when the name is found nowhere: deploy is
  // taken from gamma at once.
  runCases(service,
           {
               {"YES, unknown workflow",
                {"-w", "nope"},
                "YES\n",
                question + "failed to get workflow: workflow 'nope' not found in project "
                           "'gitserver/team/fw.git'\n"},
               {"n, unknown workflow",
                {"-w", "nope"},
                "n\n",
                question + "failed to get workflow: workflow 'nope' not found in any project\n"},
               {"empty, unknown workflow",
                {"-w", "nope"},
                "\n",
                question + "failed to get workflow: workflow 'nope' not found in any project\n"},
               {"yes, then the project's list",
                {},
                "yes\n2\n",
                question +
                    "Available workflows:\ngitserver/team/fw.git\n 1. fw-a\n 2. fw-b\n"
                    "Select a workflow (defaults to first): " +
                    picked("fw-b", "fw-b")},
               {"a workflow name found elsewhere asks nothing",
                {"-w", "deploy"},
                "",
                picked("deploy", "gamma-deploy")},
           },
           repo.root());

  // An origin that matches no project, or none at all: nothing asked, nothing said.
  service.SetProjects(threeProjects());
  // Same origin as before, but the listing no longer holds the fw project. A detection question
  // would show up ahead of the list in the compared output.
  repo.Git({"remote", "set-url", "origin", "gitserver:team/fw.git"});
  runCases(service, {{"no match", {}, "1.1\n", kThreeList + picked("build", "alpha-build")}},
           repo.root());
  // Must come after the set-url above, which needs the remote. The folder is still a repository,
  // just one without an origin.
  repo.Git({"remote", "remove", "origin"});
  runCases(service, {{"no origin", {}, "1.1\n", kThreeList + picked("build", "alpha-build")}},
           repo.root());
}

TEST(WorkflowSelection, ListingFails) {
  WorkflowService service;
  // The "error" text of the body must reach the user at the end of the message, behind the wording
  // for the status and for each step that failed.
  service.fake.On("GET", "/v0/acme/workflows", JsonReply(500, R"({"code":500,"error":"db down"})"));
  runCases(service, {{"500",
                      {},
                      "",
                      "failed to get workflow: failed to list workflows: get workflows: internal "
                      "server error: db down\n"}});
}

}  // namespace
}  // namespace orvctl::testing
