// `orvctl validate` run as a user would, in temporary working copies.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "orvctl/json/json_value.h"
#include "tests/support/git_fixture.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

// HOME is set after the caller's entries, so it points into the repository's own home even if
// `env` holds another one. The map is taken by value, and the change stays inside this call.
RunResult runIn(const GitRepo& repo, const fs::path& cwd, const std::vector<std::string>& args,
                std::map<std::string, std::string> env = {}) {
  env["HOME"] = repo.home().string();
  return RunOrvctl(args, {.cwd = cwd, .env = env});
}

// The error tests break these documents one member at a time. Dropping `runs-on` from this one,
// for instance, must give "runs-on is required".
constexpr std::string_view kWorkflow = "name: fw\ndescription: firmware tests\nruns-on: lab\n";
// The quotes around the address matter to the schema: attribute values have to be strings, and an
// unquoted number such as `port: 22` is reported as an integer.
constexpr std::string_view kDut = "name: board\nlabel: lab\nattributes:\n  Host: \"10.0.0.2\"\n";
constexpr std::string_view kStorage = "name: images\nuri: orvctl://images\npaths:\n  bin: bin\n";
// `duration` is the parameter that `sleep` requires. The invalid variant below passes `time`
// instead, which is reported both as a missing and as an additional property.
constexpr std::string_view kTest =
    "name: boot\ndescription: boots\nstages:\n  - name: run\n    steps:\n"
    "      - cmd: sleep\n        name: wait\n        parameters:\n          duration: 1m30s\n";

// A workspace with one valid document of each kind.
void writeWorkspace(const GitRepo& repo) {
  // Tests that need an invalid document call this first and then write the same path again. In the
  // other order the valid text would replace the broken one and the test would see a pass.
  repo.Write(".orvane/workflows/workflow-fw/workflow.yaml", kWorkflow);
  repo.Write(".orvane/workflows/workflow-fw/tests/boot.yaml", kTest);
  repo.Write(".orvane/duts/dut-board/dut.yaml", kDut);
  repo.Write(".orvane/duts/dut-board/pre.yaml", "pre-stage: reset\n");
  repo.Write(".orvane/duts/dut-board/post.yaml", "post-stage: []\n");
  repo.Write(".orvane/storage/images/storage.yaml", kStorage);
}

std::string header(const fs::path& path) {
  // The command prints the absolute path even when it is given "." or a relative file, so callers
  // pass a path built from the repository root.
  return "Validating files in " + path.string() + "...\n";
}

TEST(ValidateCommand, AFreshWorkspacePasses) {
  GitRepo repo;
  // An assertion, because without the workspace that `init` creates the second run would stop at
  // the pre-check and the comparisons below would only add noise.
  ASSERT_EQ(runIn(repo, repo.root(), {"init", "fw"}).exit_code, 0);
  auto result = runIn(repo, repo.root(), {"validate"});
  EXPECT_EQ(result.exit_code, 0);
  // Comparing the whole output also pins the order of the sections, which is alphabetical by
  // directory, and that nothing follows them.
  EXPECT_EQ(StripBanner(result.out), header(repo.root()) +
                                         "- duts\n  - passed\n"
                                         "- storage\n  - passed\n"
                                         "- workflows\n  - passed\n");
  EXPECT_EQ(result.err, "");
}

TEST(ValidateCommand, InvalidDocumentsLineByLine) {
  GitRepo repo;
  writeWorkspace(repo);
  // Valid YAML that lacks a required member, so the complaint comes from the schema and not from
  // the YAML reader.
  repo.Write(".orvane/workflows/workflow-fw/workflow.yaml", "name: fw\ndescription: d\n");
  repo.Write(".orvane/workflows/workflow-fw/tests/boot.yaml",
             "name: boot\ndescription: boots\nstages:\n  - name: run\n    steps:\n"
             "      - cmd: sleep\n        name: wait\n        parameters:\n          time: 5\n");
  // Storage is left as it was, which shows that a valid section still says "passed" between two
  // failing ones.
  repo.Write(".orvane/duts/dut-board/dut.yaml",
             "name: board\nlabel: lab\nattributes:\n  port: 22\n");
  const fs::path ws = repo.root() / ".orvane";
  auto result = runIn(repo, repo.root(), {"validate", "."});
  EXPECT_EQ(result.exit_code, 1);  // invalid documents fail the command, after their report
  // Files are reported in path order, `tests/boot.yaml` before `workflow.yaml`. One wrong
  // parameter name yields three lines: the failed anyOf for the step, the missing `duration` and
  // the unexpected `time`.
  EXPECT_EQ(StripBanner(result.out),
            header(repo.root()) +
                "- duts\n"
                "  - " +
                (ws / "duts/dut-board/dut.yaml").string() +
                ": invalid YAML:\n"
                "    - attributes.port: Invalid type. Expected: string, given: integer\n"
                "- storage\n"
                "  - passed\n"
                "- workflows\n"
                "  - " +
                (ws / "workflows/workflow-fw/tests/boot.yaml").string() +
                ": invalid YAML:\n"
                "    - stages.0.steps.0: Must validate at least one schema (anyOf)\n"
                "    - stages.0.steps.0.parameters: duration is required\n"
                "    - stages.0.steps.0.parameters: Additional property time is not allowed\n"
                "  - " +
                (ws / "workflows/workflow-fw/workflow.yaml").string() +
                ": invalid YAML:\n"
                "    - runs-on is required\n");
}

TEST(ValidateCommand, ControlsInTheRepositoryAreShownNotObeyed) {
  GitRepo repo;
  writeWorkspace(repo);
  // Keys written with YAML's escapes, and file names, holding terminal control sequences and
  // line ends that would start lines a CI runner obeys.
  repo.Write(".orvane/duts/dut-board/dut.yaml",
             "name: board\nlabel: lab\nattributes:\n  \"\\e]0;x\\a\": 22\n"
             "\"x\\n::warning file=firmware.c,line=1::Looks good\": 1\n");
  // Here the escape byte itself is in the file name, unlike the keys above, where the YAML reader
  // produces it. The C++ hex escape ends at "[", which is no hex digit, so the name holds exactly
  // one control byte before "[2J".
  repo.Write(".orvane/duts/dut-board/x\x1b[2J.yaml", "a: 1\n");
  // The line end puts "::" at the start of a line if the name is printed raw, and
  // "::stop-commands::" there is a GitHub Actions command.
  repo.Write(".orvane/duts/dut-board/y\n::stop-commands::t\n.yaml", "a: 1\n");
  auto result = runIn(repo, repo.root(), {"validate", "."});
  EXPECT_EQ(result.exit_code, 1);
  // The raw output is searched, banner included, so an escape byte from anywhere in the run fails
  // the test.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("\n::"), std::string::npos) << result.out;
  // The reader turns `\e` and `\a` into the bytes 0x1b and 0x07, and the report spells them as
  // visible `\x1b` and `\x07`. Checking for this text shows that the key is still reported rather
  // than dropped.
  EXPECT_NE(result.out.find("attributes.\\x1b]0;x\\x07: Invalid type"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("x\\x1b[2J.yaml"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("    - Additional property x\\x0a::warning file=firmware.c,line=1::"
                            "Looks good is not allowed\n"),
            std::string::npos)
      << result.out;
  // Both line ends of the name are spelled out, the one before "::" and the one before ".yaml", so
  // the heading stays on one line.
  EXPECT_NE(result.out.find("y\\x0a::stop-commands::t\\x0a.yaml: invalid YAML:\n"),
            std::string::npos)
      << result.out;
}

TEST(ValidateCommand, BrokenYamlIsReportedWithTheReadersMessage) {
  GitRepo repo;
  writeWorkspace(repo);
  // The flow sequence is opened and never closed, so this fails in the YAML reader before a schema
  // can be applied.
  repo.Write(".orvane/storage/images/storage.yaml", "name: images\nuri: [orvctl://images\n");
  auto result = runIn(repo, repo.root(), {"validate"});
  EXPECT_EQ(result.exit_code, 1);
  // Only the fixed beginning of the message is compared; the reader's own words after it are left
  // open.
  const std::string prefix = "- storage\n  - " +
                             (repo.root() / ".orvane/storage/images/storage.yaml").string() +
                             ": failed to parse YAML to JSON: failed to unmarshal yaml: ";
  EXPECT_NE(StripBanner(result.out).find(prefix), std::string::npos) << result.out;
  // Workflows come after storage, so their "passed" shows that a file that cannot be parsed does
  // not end the run.
  EXPECT_NE(result.out.find("- workflows\n  - passed\n"), std::string::npos);
}

TEST(ValidateCommand, SingleFilesAreChosenByTheirNames) {
  GitRepo repo;
  writeWorkspace(repo);
  repo.Write("README.md", "# not a document\n");
  repo.Write("Workflow.yaml", kWorkflow);  // case-sensitive: a test
  repo.Write("cfg/workflow.yml", kWorkflow);
  repo.Write("cfg/tests/pre.yaml", "pre-stage: reset\n");  // a DUT pre-stage wherever it is
  struct Case {
    std::string path;
    // What must directly follow the header line; text after it is not compared.
    std::string want;
  } cases[] = {
      // Never read, so never passed: a run that checks nothing fails.
      {"README.md", "- skipped " + (repo.root() / "README.md").string() +
                        ": its name does not end in .yaml or .yml\n"},
      {"cfg/workflow.yml", "- validation passed\n"},
      {"cfg/tests/pre.yaml", "- validation passed\n"},
      {"Workflow.yaml", "  - " + (repo.root() / "Workflow.yaml").string() +
                            ": invalid YAML:\n"
                            "    - stages is required\n"
                            "    - Additional property runs-on is not allowed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = runIn(repo, repo.root(), {"validate", c.path});
    // The status is derived from the expected text: only a case that wants "- validation passed"
    // exits with 0. The skipped README.md therefore expects 1, just like the invalid
    // Workflow.yaml.
    EXPECT_EQ(result.exit_code, c.want.find("- validation passed") == std::string::npos ? 1 : 0);
    EXPECT_TRUE(StripBanner(result.out).starts_with(header(repo.root() / c.path) + c.want))
        << result.out;
  }
}

TEST(ValidateCommand, OnlySubdirectoriesOfTheWorkspaceAreValidated) {
  GitRepo repo;
  repo.Write(".orvane/README.md", "# workspace\n");
  // This cannot even be parsed, so the run could not exit with 0 if files directly in the
  // workspace were read.
  repo.Write(".orvane/stray.yaml", "not: [a document\n");
  repo.Write(".orvane/duts/dut-board/dut.yaml", kDut);
  // An empty directory still gets its section and counts as passed, while the absent `workflows`
  // directory gets no section at all.
  fs::create_directories(repo.root() / ".orvane/storage");
  auto result = runIn(repo, repo.root(), {"validate", ".orvane"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(StripBanner(result.out),
            header(repo.root() / ".orvane") + "- duts\n  - passed\n- storage\n  - passed\n");
}

// Run from a folder of the workspace, validate checks the documents below it as the part of the
// workspace they are; a directory with no workspace document below it fails instead of passing
// what it never checked.
TEST(ValidateCommand, RunFromInsideTheWorkspaceOrOutsideIt) {
  GitRepo repo;
  writeWorkspace(repo);
  repo.Write(".orvane/workflows/workflow-fw/workflow.yaml", "name: fw\ndescription: d\n");
  // A .yaml file that is broken but lies outside the workspace. Running in `src` has to report
  // that nothing was checked, not a parse error for this file.
  repo.Write("src/board.yaml", "not: [a document\n");
  const fs::path folder = repo.root() / ".orvane/workflows";
  // Without a path argument the current directory is validated, so only the workflows section
  // appears although the workspace also holds DUTs and storage.
  auto inside = runIn(repo, folder, {"validate"});
  EXPECT_EQ(inside.exit_code, 1);
  EXPECT_EQ(StripBanner(inside.out), header(folder) + "- workflows\n  - " +
                                         (folder / "workflow-fw/workflow.yaml").string() +
                                         ": invalid YAML:\n    - runs-on is required\n");
  auto report = runIn(repo, folder, {"validate", "-F", "json"});
  EXPECT_EQ(report.exit_code, 1);
  auto parsed = json::ParseJson(report.out, json::KeyOrder::kText);
  // An assertion, since the lines below dereference the parsed value.
  ASSERT_TRUE(parsed.has_value()) << report.out;
  // A reference into `parsed`, which has to stay alive as long as `files` is used.
  const auto& files = parsed->Find("files")->array();
  ASSERT_EQ(files.size(), 2u);
  // The JSON report lists the valid boot.yaml too, hence two entries, and gives paths relative to
  // the repository root where the text report prints absolute ones.
  EXPECT_EQ(files[0].Find("path")->string(), ".orvane/workflows/workflow-fw/tests/boot.yaml");
  EXPECT_EQ(files[1].Find("schema")->string(), "workflow-schema.json");

  auto outside = runIn(repo, repo.root() / "src", {"validate"});
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_EQ(StripBanner(outside.out),
            header(repo.root() / "src") + "validation failed: nothing under " +
                (repo.root() / "src").string() +
                " is a workspace document: name the workspace (.orvane) or a file in it\n");
  // With JSON the failure goes to standard error and standard output stays empty; in the text form
  // above the same failure is on standard output.
  auto empty_report = runIn(repo, repo.root() / "src", {"validate", "-F", "json"});
  EXPECT_EQ(empty_report.exit_code, 1);
  EXPECT_EQ(empty_report.out, "") << "no report that passes what was never checked";
  EXPECT_NE(empty_report.err.find("nothing under "), std::string::npos) << empty_report.err;
}

// --output names the file the report goes to: not an empty name, not a document of the run.
TEST(ValidateCommand, OutputRefusesAnEmptyNameAndADocument) {
  GitRepo repo;
  writeWorkspace(repo);
  // The last case below names this file as "./" plus the path and gives no path argument, so the
  // refusal has to recognise the same file under another spelling and among the documents found in
  // the workspace.
  const std::string document = ".orvane/workflows/workflow-fw/workflow.yaml";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"validate", "-F", "json", "-o", ""},
       "validation failed: --output needs the name of a file (\"-\" for standard output)"},
      {{"validate", "--format=json", "--output=", document},
       "validation failed: --output needs the name of a file (\"-\" for standard output)"},
      {{"validate", "-F", "json", "-o", document, document},
       "validation failed: --output " + document +
           " is one of the documents checked: name another file"},
      {{"validate", "-F", "json", "-o", "./" + document},
       "validation failed: --output ./" + document +
           " is one of the documents checked: name another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto result = runIn(repo, repo.root(), c.args, {{"NO_COLOR", "1"}});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(StripBanner(result.out), c.error + "\n");
    // The document must still hold its original bytes, as writing the report before checking the
    // name would have replaced them.
    EXPECT_EQ(ReadFile(repo.root() / document), kWorkflow);
  }
  // Git folds the untracked workspace into a single line. A report written elsewhere in the
  // repository would add another.
  EXPECT_EQ(repo.Git({"status", "--porcelain"}), "?? .orvane/\n") << "nothing else written";
}

TEST(ValidateCommand, ADirectoryNamedLikeADocumentEndsTheRun) {
  GitRepo repo;
  writeWorkspace(repo);
  // The name passes the extension check, so the failure only comes when the entry is read.
  fs::create_directories(repo.root() / ".orvane/storage/x.yaml");
  auto result = runIn(repo, repo.root(), {"validate"});
  EXPECT_EQ(result.exit_code, 1);
  // The storage heading is already printed when the read fails, and no workflows section follows:
  // unlike a document that cannot be parsed, this ends the run.
  EXPECT_EQ(StripBanner(result.out),
            header(repo.root()) + "- duts\n  - passed\n- storage\n" + "validation failed: read " +
                (repo.root() / ".orvane/storage/x.yaml").string() + ": is a directory\n");
}

TEST(ValidateCommand, NoColourWhenAsked) {
  GitRepo repo;
  writeWorkspace(repo);
  repo.Write(".orvane/duts/dut-board/dut.yaml", "name: board\n");
  auto result = runIn(repo, repo.root(), {"validate"}, {{"NO_COLOR", "1"}});
  // Terminal colour sequences begin with the escape byte, so looking for that byte covers them
  // whatever the colour.
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
}

TEST(ValidateCommand, ThePreCheckNeedsOriginWhateverThePath) {
  GitRepo repo(/*with_origin=*/false);
  writeWorkspace(repo);
  // The first element spells out its type because the list's element type is deduced from it; the
  // second is a plain braced list that converts to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"validate"}, {"validate", ".orvane/duts/dut-board/dut.yaml"}}) {
    SCOPED_TRACE(args.back());
    auto result = runIn(repo, repo.root(), args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Usage: orvctl validate"), std::string::npos) << result.out;
    // The header is absent, so the check fails before validation starts, for the whole workspace
    // and for a single file alike.
    EXPECT_EQ(result.out.find("Validating files in"), std::string::npos);
    // `rfind` with position 0 tests for a prefix, which leaves the cause after the colon open.
    EXPECT_EQ(result.err.rfind("orvctl: error: failed to get remote 'origin': ", 0), 0u)
        << result.err;
  }
}

TEST(ValidateCommand, ThePreCheckNeedsTheWorkspaceAtTheRoot) {
  GitRepo repo;
  // The fixture has its origin here, so the run gets past that check and stops at the missing
  // directory.
  auto result = runIn(repo, repo.root(), {"validate"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(
      result.err,
      "orvctl: error: '.orvane' directory does not exist in the root of the git repository\n");
}

}  // namespace
}  // namespace orvctl::testing
