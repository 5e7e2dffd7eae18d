// The validate walk in-process: the cases that need no git repository and no binary (those are
// in tests/e2e/validate_test.cc).

#include "orvctl/workspace/validate.h"

#include <filesystem>
#include <functional>
#include <string>

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/git_fixture.h"
#include "tests/support/temp_dir.h"

namespace orvctl::workspace {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedEnv;
using testing::TempDir;

// The smallest workflow these tests take as valid: leaving out description or runs-on brings up a
// "is required" finding.
constexpr std::string_view kWorkflow = "name: w\ndescription: d\nruns-on: lab\n";

// `status` tells whether the run could be completed and checked something. Invalid documents show
// up in `out` and leave it a success.
struct Outcome {
  Status status;
  std::string out;
};

// The path reaches Validate exactly as spelled, and the header line repeats it. The environment is
// built on the parent folder and lives only for this call, so its output is copied out before
// returning.
Outcome RunValidate(const fs::path& path, bool color = false) {
  ScriptedEnv scripted(path.parent_path());
  scripted.env.color = color;
  Status status = Validate(scripted.env, path.string());
  return {std::move(status), scripted.out.str()};
}

// Workspace b is written first but a has to be printed first: the walk goes by name, not by
// creation. The file notes.yaml lies directly in the workspace, in none of its folders, and is
// left out. The workspace nested below storage is found as one of its own, so its dut.yaml appears
// under "duts".
TEST(Validate, WalksTheTreeAndEveryWorkspaceInIt) {
  TempDir dir;
  dir.Write("b/.orvane/workflows/workflow.yaml", kWorkflow);
  dir.Write("a/.orvane/storage/storage.yaml", "name: s\n");
  dir.Write("a/.orvane/notes.yaml", "not: validated\n");
  dir.Write("a/.orvane/storage/deeper/.orvane/duts/dut.yaml", "name: d\nlabel: l\n");
  // A link to a workspace is not followed.
  fs::create_directory_symlink(dir.path() / "b", dir.path() / "c");
  // The run succeeds although storage.yaml lacks its uri.
  auto result = RunValidate(dir.path());
  ASSERT_TRUE(result.status.has_value()) << result.status.error().message();
  const std::string a = (dir.path() / "a/.orvane").string();
  // The headings name only the folder, not the workspace: "storage" comes from a, "duts" from the
  // one nested in it and "workflows" from b. Had the link c been followed, "workflows" would
  // appear twice.
  EXPECT_EQ(result.out, "Validating files in " + dir.path().string() + "...\n" +
                            "- storage\n"
                            "  - " +
                            a +
                            "/storage/storage.yaml: invalid YAML:\n"
                            "    - uri is required\n"
                            "- duts\n"
                            "  - passed\n"
                            "- workflows\n"
                            "  - passed\n");
}

// The workspace folder itself is given, not a tree around it. It also covers the .yml ending, and
// one document with two findings under a single "invalid YAML" line.
TEST(Validate, AWorkspaceGivenDirectly) {
  TempDir dir;
  dir.Write(".orvane/workflows/wf/workflow.yml", "name: w\n");
  auto result = RunValidate(dir.path() / ".orvane");
  ASSERT_TRUE(result.status.has_value());
  EXPECT_EQ(result.out, "Validating files in " + (dir.path() / ".orvane").string() + "...\n" +
                            "- workflows\n"
                            "  - " +
                            (dir.path() / ".orvane/workflows/wf/workflow.yml").string() +
                            ": invalid YAML:\n"
                            "    - description is required\n"
                            "    - runs-on is required\n");
}

TEST(Validate, PathsBelowAnUncleanPathAreClean) {
  TempDir dir;
  dir.Write(".orvane/duts/dut.yaml", "name: d\n");
  // The header line repeats this spelling, "/./" and trailing slash included, while the documents
  // below it are printed with clean paths.
  const std::string given = dir.path().string() + "/./.orvane/";
  ScriptedEnv scripted(dir.path());
  ASSERT_TRUE(Validate(scripted.env, given).has_value());
  EXPECT_EQ(scripted.out.str(), "Validating files in " + given + "...\n" +
                                    "- duts\n"
                                    "  - " +
                                    (dir.path() / ".orvane/duts/dut.yaml").string() +
                                    ": invalid YAML:\n    - label is required\n");
}

// The run starts in src, which has no workspace of its own; the document is found because the
// empty path leads to the root of the repository. The header line shows the path as given, hence
// the gap before the dots.
TEST(Validate, AnEmptyPathStandsForTheWorkingTreeRoot) {
  testing::GitRepo repo;
  repo.Write(".orvane/duts/dut.yaml", "name: d\nlabel: l\n");
  fs::create_directories(repo.root() / "src");
  ScriptedEnv scripted(repo.root() / "src");
  ASSERT_TRUE(Validate(scripted.env, "").has_value());
  EXPECT_EQ(scripted.out.str(), "Validating files in ...\n- duts\n  - passed\n");
}

TEST(Validate, ColoursTheVerdicts) {
  TempDir dir;
  dir.Write(".orvane/duts/dut.yaml", "name: d\n");
  dir.Write(".orvane/storage/storage.yaml", "name: s\nuri: orvctl://s\n");
  auto result = RunValidate(dir.path() / ".orvane", /*color=*/true);
  ASSERT_TRUE(result.status.has_value());
  // Headings stay uncoloured. Red runs from the document's line through its last finding, and the
  // reset follows the line end.
  EXPECT_EQ(result.out, "Validating files in " + (dir.path() / ".orvane").string() + "...\n" +
                            "- duts\n"
                            "\x1b[31m  - " +
                            (dir.path() / ".orvane/duts/dut.yaml").string() +
                            ": invalid YAML:\n    - label is required\n\x1b[0m"
                            "- storage\n"
                            "\x1b[32m  - passed\n\x1b[0m");
}

// Content that is hostile or plainly not YAML must end in a line about that document, not in a
// crash, a hang or the end of the run.
TEST(Validate, BadDocumentsAreReportedAndTheRunGoesOn) {
  TempDir dir;
  // Each list holds the one before it nine times: a has 9 scalars, b 81, and h 9^8 = 43,046,721
  // once expanded, from less than a kilobyte of text.
  const std::string alias_bomb =
      "a: &a [x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
      "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
      "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
      "g: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f]\nh: &h [*g, *g, *g, *g, *g, *g, *g, *g, *g]\n";
  // The binary content is written as two literals because "\x7fE" would be read as one longer hex
  // escape, and its length of 10 is given so that the NUL bytes at the end are kept. The huge file
  // exceeds kMaxDocumentSize by seven bytes, the "name: " and the line end.
  struct Case {
    std::string_view name;
    std::string content;
  } cases[] = {
      {"binary.yaml", std::string("\x7f"
                                  "ELF\x02\x01\x01\0\0\0",
                                  10)},
      {"latin1.yaml", "name: caf\xe9\n"},
      {"deep.yaml", "a: " + std::string(100000, '[')},
      {"bomb.yaml", alias_bomb},
      {"huge.yaml", "name: " + std::string(kMaxDocumentSize, 'x') + "\n"},
  };
  for (const auto& c : cases) {
    dir.Write(std::string(".orvane/workflows/") + std::string(c.name), c.content);
  }
  // One valid document among the bad ones, for the check at the end.
  dir.Write(".orvane/workflows/workflow.yaml", kWorkflow);
  auto result = RunValidate(dir.path() / ".orvane");
  ASSERT_TRUE(result.status.has_value()) << result.status.error().message();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops at the colon, because the text after it differs: some documents are "invalid YAML",
    // others could not be read at all.
    std::string line = "  - " + (dir.path() / ".orvane/workflows" / c.name).string() + ": ";
    // The output is cut to 2000 characters in the failure message, as these documents can make it
    // very long.
    EXPECT_NE(result.out.find(line), std::string::npos) << result.out.substr(0, 2000);
  }
  EXPECT_NE(result.out.find("huge.yaml: file is too large to validate: more than 4194304 bytes\n"),
            std::string::npos);
  // The verdict belongs to the folder: the valid workflow.yaml does not earn it a "passed" line.
  EXPECT_EQ(result.out.find("  - passed"), std::string::npos);
}

// What cannot be read ends the run, after what was found before it. The faults are ones that
// no account, root included, can read past.
TEST(Validate, RunEndingErrors) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& workspace)> make;  // the fault, as b.yaml
    std::string error;                                    // after the path
  } cases[] = {
      {"a directory where a document is expected",
       [](const fs::path& ws) { fs::create_directories(ws / "workflows/b.yaml"); },
       ": is a directory"},
      {"a FIFO",
       [](const fs::path& ws) { ASSERT_EQ(mkfifo((ws / "workflows/b.yaml").c_str(), 0600), 0); },
       ": not a regular file"},
      {"a document that vanished: its link leads nowhere",
       [](const fs::path& ws) { fs::create_symlink(ws / "gone.yaml", ws / "workflows/b.yaml"); },
       ": no such file or directory"},
  };
  // The FIFO has no writer, so simply opening it for reading would block for good: the test
  // finishing at all shows that the kind of file is checked in time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The names put one invalid document before the fault and one after it, so the output shows
    // where the run stopped.
    dir.Write(".orvane/workflows/a.yaml", "name: t\n");
    dir.Write(".orvane/workflows/c.yaml", "name: t\n");
    const fs::path ws = dir.path() / ".orvane";
    c.make(ws);
    auto result = RunValidate(ws);
    ASSERT_FALSE(result.status.has_value());
    const std::string b = (ws / "workflows/b.yaml").string();
    // Only the end is compared; what precedes the path may differ from fault to fault.
    EXPECT_THAT(result.status.error().message(), ::testing::EndsWith(b + c.error));
    // What was found before the error stays printed; nothing after it is.
    EXPECT_NE(result.out.find("a.yaml: invalid YAML:"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("c.yaml"), std::string::npos) << result.out;
  }

  // A starting path that does not exist fails as well. Here the whole message is compared, with
  // "stat" in front.
  TempDir dir;
  auto missing = RunValidate(dir.path() / "missing");
  ASSERT_FALSE(missing.status.has_value());
  EXPECT_EQ(missing.status.error().message(),
            "stat " + (dir.path() / "missing").string() + ": no such file or directory");
}

TEST(Validate, TheOutputIsTheSameForEveryThreadCount) {
  TempDir dir;
  // Three groups of documents, valid and invalid ones mixed, then a document that cannot be read
  // in the middle of the last group: the run ends there whatever was checked ahead of it.
  for (int i = 0; i < 30; ++i) {
    // Padded to two digits so that the order by name is the order by number: "02" sorts before
    // "10", where "2" would come after it.
    std::string n = fmt::format("{:02}", i);
    // Every third dut lacks its label, and below every fourth workflow is broken YAML, so valid
    // and invalid documents alternate irregularly.
    dir.Write(".orvane/duts/" + n + "/dut.yaml", i % 3 == 0 ? "name: d\n" : "name: d\nlabel: l\n");
    dir.Write(".orvane/storage/" + n + "/storage.yaml", "name: s\nuri: orvctl://s\n");
    dir.Write(".orvane/workflows/" + n + "/workflow.yaml",
              i % 4 == 0 ? "name: [\n" : std::string(kWorkflow));
  }
  // Lies beside the valid workflow.yaml of folder 15 and sorts after it, as "yaml" comes before
  // "yml".
  const fs::path fifo = dir.path() / ".orvane/workflows/15/workflow.yml";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The run on one thread is the reference that the others are compared with.
  ScriptedEnv one(dir.path());
  Status expected = Validate(one.env, (dir.path() / ".orvane").string(), 1);
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(expected.error().message(), "read " + fifo.string() + ": not a regular file");
  EXPECT_NE(one.out.str().find("- storage\n  - passed\n- workflows\n"), std::string::npos)
      << one.out.str();
  // 12 and 16 are both multiples of 4 and so both broken. The first comes before the FIFO and must
  // be reported; the second comes after it and must not be, even if another thread has checked it
  // already.
  EXPECT_NE(one.out.str().find("workflows/12/workflow.yaml"), std::string::npos);
  EXPECT_EQ(one.out.str().find("workflows/16/"), std::string::npos);
  for (unsigned threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    ScriptedEnv scripted(dir.path());
    Status status = Validate(scripted.env, (dir.path() / ".orvane").string(), threads);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message(), expected.error().message());
    // Compares the whole output, so findings may not change places when threads finish in a
    // different order.
    EXPECT_EQ(scripted.out.str(), one.out.str());
  }
}

TEST(Validate, ALinkedDocumentIsReadThroughTheLink) {
  TempDir dir;
  // The target's own name would not pass for a document. The name of the link decides that it is
  // one, and which rules apply, and the finding is reported under it.
  auto target = dir.Write("elsewhere/wf.txt", "name: w\n");
  fs::create_directories(dir.path() / ".orvane/workflows");
  fs::create_symlink(target, dir.path() / ".orvane/workflows/workflow.yaml");
  auto result = RunValidate(dir.path() / ".orvane");
  ASSERT_TRUE(result.status.has_value());
  EXPECT_NE(result.out.find("workflow.yaml: invalid YAML:\n    - description is required\n"),
            std::string::npos)
      << result.out;
}

// A folder inside a workspace (given, or the working directory) is checked as the part of the
// workspace it is: its documents, by the layout's rules, under one heading.
TEST(Validate, AFolderInsideAWorkspaceIsCheckedAsItsPart) {
  TempDir dir;
  dir.Write(".orvane/workflows/workflow-fw/workflow.yaml", "name: w\n");
  dir.Write(".orvane/workflows/workflow-fw/tests/boot.yaml", "name: t\n");
  dir.Write(".orvane/workflows/x.yaml", "name: x\n");
  dir.Write(".orvane/workflows/notes.txt", "not a document\n");
  dir.Write(".orvane/duts/dut.yaml", "name: d\n");
  const fs::path ws = dir.path() / ".orvane";
  // The invalid dut.yaml outside the given folder must not show up, and notes.txt is passed over
  // without a "skipped" line, which is kept for a file given by its own path.
  auto folder = RunValidate(ws / "workflows");
  ASSERT_TRUE(folder.status.has_value()) << folder.status.error().message();
  EXPECT_EQ(folder.out, "Validating files in " + (ws / "workflows").string() +
                            "...\n- workflows\n"
                            "  - " +
                            (ws / "workflows/workflow-fw/tests/boot.yaml").string() +
                            ": invalid YAML:\n    - description is required\n"
                            "    - stages is required\n"
                            "  - " +
                            (ws / "workflows/workflow-fw/workflow.yaml").string() +
                            ": invalid YAML:\n    - description is required\n"
                            "    - runs-on is required\n"
                            "  - " +
                            (ws / "workflows/x.yaml").string() +
                            ": invalid YAML:\n    - description is required\n"
                            "    - stages is required\n");

  // Deeper, and written unclean: the part under its path in the workspace.
  const std::string deeper = ws.string() + "/workflows/./workflow-fw/tests/";
  // The header repeats the unclean spelling, whereas the heading and the document's path are
  // clean.
  auto part = RunValidate(deeper);
  ASSERT_TRUE(part.status.has_value()) << part.status.error().message();
  EXPECT_EQ(part.out, "Validating files in " + deeper + "...\n- workflows/workflow-fw/tests\n" +
                          "  - " + (ws / "workflows/workflow-fw/tests/boot.yaml").string() +
                          ": invalid YAML:\n    - description is required\n"
                          "    - stages is required\n");
}

// A run that checks no document fails, whatever it was given: a tree without a workspace, a
// folder of a workspace without documents, a file that is not one.
TEST(Validate, ARunThatChecksNothingFails) {
  TempDir dir;
  // Broken YAML, but outside a workspace: it is neither checked nor reported, so the run has
  // nothing to show for it.
  dir.Write("src/board.yaml", "not: [a document\n");
  dir.Write(".orvane/storage/README.md", "# storage\n");
  dir.Write("broken.yml.bak", "name: [\n");
  struct Case {
    fs::path path;
    // The storage folder prints "passed", having nothing invalid in it, and the run still fails.
    // For /dev/null the complaint is about its name, not about its being a device.
    std::string out;  // after the header line
  } cases[] = {
      {dir.path() / "src", ""},
      {dir.path() / ".orvane/storage", "- storage\n  - passed\n"},
      {dir.path() / "broken.yml.bak", "- skipped " + (dir.path() / "broken.yml.bak").string() +
                                          ": its name does not end in .yaml or .yml\n"},
      {"/dev/null", "- skipped /dev/null: its name does not end in .yaml or .yml\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto result = RunValidate(c.path);
    ASSERT_FALSE(result.status.has_value());
    EXPECT_EQ(result.status.error().message(),
              "nothing under " + c.path.string() +
                  " is a workspace document: name the workspace (.orvane) or a file in it");
    // The text is printed even though the run fails.
    EXPECT_EQ(result.out, "Validating files in " + c.path.string() + "...\n" + c.out);
  }
}

// The report is never written over a document of the run, whatever name leads to it; nothing is
// written then.
TEST(ValidatePaths, RefusesToWriteTheReportOverADocument) {
  TempDir dir;
  const fs::path document = dir.Write(".orvane/workflows/w/workflow.yaml", std::string(kWorkflow));
  fs::create_symlink(document, dir.path() / "link.json");
  // Once by the document's own path and once through a link with a harmless name, so comparing the
  // spelling of the paths would not be enough.
  for (const fs::path& output : {document, dir.path() / "link.json"}) {
    SCOPED_TRACE(output.string());
    ScriptedEnv scripted(dir.path());
    auto valid = ValidatePaths(scripted.env, {.paths = {(dir.path() / ".orvane").string()},
                                              .format = ReportFormat::kJson,
                                              .output = output});
    ASSERT_FALSE(valid.has_value());
    EXPECT_EQ(valid.error().message(), "--output " + output.string() +
                                           " is one of the documents checked: name another file");
    // The refusal comes before the first line of text, not after the walk has been printed.
    EXPECT_EQ(scripted.out.str(), "");
    EXPECT_EQ(testing::ReadFile(document), kWorkflow);
  }
  // Another file is written, the text going to standard output.
  ScriptedEnv scripted(dir.path());
  const fs::path report = dir.path() / "report.json";
  auto valid = ValidatePaths(scripted.env, {.paths = {(dir.path() / ".orvane").string()},
                                            .format = ReportFormat::kJson,
                                            .output = report});
  ASSERT_TRUE(valid.has_value()) << valid.error().message();
  // Two separate answers: has_value() says that the run was completed, and the value that no
  // document was invalid.
  EXPECT_TRUE(*valid);
  EXPECT_NE(testing::ReadFile(report).find("\"valid\": true"), std::string::npos);
  EXPECT_NE(scripted.out.str().find("- workflows\n  - passed\n"), std::string::npos);
}

}  // namespace
}  // namespace orvctl::workspace
