/*
 * Tests the reports on runs built by hand, without reading documents from disk. runOf and invalid
 * assemble a Checked, RenderReport or RenderText turns it into a string, and the result is
 * compared whole, searched for fragments, or parsed back. For GitHub a small reader of workflow
 * commands undoes the escaping, so that the test compares what a runner would show and not the
 * escaped bytes. The JSON formats are read back with the program's own parser.
 */
#include "orvctl/workspace/validate_report.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvctl/json/json_value.h"
#include "orvctl/json/location.h"

namespace orvctl::workspace {
namespace {

using ::testing::HasSubstr;

// A workflow command as GitHub's runner reads it: "::name prop=value,...::message", each
// property value and the message unescaped by the documented rules (%25, %0D, %0A, and in
// properties %3A and %2C).
struct Command {
  std::string name;
  // Unescaped values by name; a repeated name would keep its last value.
  std::map<std::string, std::string> properties;
  std::string message;
};

// Decodes in a single pass from left to right and never looks at its own output again, so "%250A"
// comes out as the literal "%0A" and not as a line end. With `property` false, "%3A" and "%2C"
// stay as they are.
std::string unescape(std::string_view text, bool property) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view rest = text.substr(i);
    // On a match, skips all of the code but its last character, which the loop's ++i then passes.
    auto take = [&](std::string_view code, char c) {
      if (!rest.starts_with(code)) return false;
      out += c;
      i += code.size() - 1;
      return true;
    };
    // The || stops at the first code that matches, so one round consumes at most one code.
    if (take("%0D", '\r') || take("%0A", '\n') || (property && take("%3A", ':')) ||
        (property && take("%2C", ','))) {
      continue;
    }
    if (!take("%25", '%')) out += text[i];
  }
  return out;
}

Command parseCommand(std::string_view line) {
  Command command;
  EXPECT_TRUE(line.starts_with("::")) << line;
  line.remove_prefix(2);
  // The first "::" after the prefix ends the properties, so an unescaped one in a file name would
  // cut the command short and make the comparison fail. The line has to contain that second "::",
  // since the code below counts on finding it.
  auto end = line.find("::");
  std::string_view head = line.substr(0, end);
  command.message = unescape(line.substr(end + 2), false);
  auto space = head.find(' ');
  command.name = std::string(head.substr(0, space));
  std::string_view properties = space == std::string_view::npos ? "" : head.substr(space + 1);
  while (!properties.empty()) {
    // Split at commas first and unescaped afterwards: a "%2C" inside a value must not act as a
    // separator.
    auto comma = properties.find(',');
    std::string_view pair = properties.substr(0, comma);
    auto equals = pair.find('=');
    command.properties[std::string(pair.substr(0, equals))] =
        unescape(pair.substr(equals + 1), true);
    properties = comma == std::string_view::npos ? "" : properties.substr(comma + 1);
  }
  return command;
}

// Expects each line to be ended. For "a\nb\n" `start` goes 0, 2, 4 and stops at the size of the
// text; without the last line end it would stop at 2 and fail the check. An empty text gives no
// lines and passes.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line lacks its end";
  return out;
}

using json::Step;

// A run of `documents`, each given by its path.
Checked runOf(std::vector<CheckedDocument> documents) {
  Checked checked;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    checked.events.push_back({RunEvent::Kind::kPath, documents[i].path});
    // The event refers to its document by its index in `documents`.
    checked.events.push_back({RunEvent::Kind::kDocument, "", i});
    checked.events.push_back({RunEvent::Kind::kFileEnd});
  }
  // Moved only after the loop, which still reads the paths.
  checked.documents = std::move(documents);
  return checked;
}

// Despite the name, a document with no findings counts as valid: the tests pass {} to get one that
// passes.
CheckedDocument invalid(std::string path, std::vector<schema::Finding> findings,
                        std::string group = ".orvane") {
  return {std::move(path), std::move(group), schema::Schema::TestSchema, std::move(findings)};
}

// The location is present but empty, which means the document's root; std::nullopt would mean a
// document that could not be checked, and would change the JUnit type and GitLab check name.
const schema::Finding kMissing{json::Location{}, "name", "name is required", 1, 1};

// Names, keys and values from the repository cannot end a line of the text report, or start one
// that a CI runner would obey: they show their line ends as the other controls, while the lines
// of the report itself (and of a reader's message) stay.
TEST(TextReport, NamesKeysAndValuesCannotForgeLines) {
  // Holds a bare line feed and a CR LF pair, each followed by what a runner would take for a
  // command if it started a line.
  const std::string forged = "x\n::stop-commands::t\r\n::warning file=f.c::ok";
  Checked checked;
  // The forged name stands in each kind of event that prints one: path, folder, document and
  // skipped file. The numbers 0 and 1 are positions in the list of documents below.
  checked.events = {
      {RunEvent::Kind::kPath, "/repo/" + forged},
      {RunEvent::Kind::kFolder, forged},
      {RunEvent::Kind::kDocument, "", 0},
      {RunEvent::Kind::kDocument, "", 1},
      {RunEvent::Kind::kFolderEnd},
      {RunEvent::Kind::kSkipped, forged + ".md"},
  };
  checked.documents = {
      invalid("/repo/.orvane/" + forged + ".yaml",
              {{json::Location{Step::Key(forged)}, forged,
                "Additional property " + forged + " is not allowed", 0, 0}}),
      invalid("/repo/.orvane/b.yaml",
              {{std::nullopt, std::nullopt,
                "failed to parse YAML to JSON: failed to unmarshal yaml: yaml: unmarshal "
                "errors:\n  line 1: mapping key \"a\" already defined at line 1\x1b",
                2, 1}}),
  };
  // Every line end is spelled out, CR LF as \x0d\x0a, so the name stays on one line.
  const std::string shown = "x\\x0a::stop-commands::t\\x0d\\x0a::warning file=f.c::ok";
  EXPECT_EQ(RenderText(checked, false),
            "Validating files in /repo/" + shown + "...\n- " + shown + "\n  - /repo/.orvane/" +
                shown + ".yaml: invalid YAML:\n    - " + shown + ": Additional property " + shown +
                " is not allowed\n"
                "  - /repo/.orvane/b.yaml: failed to parse YAML to JSON: failed to unmarshal yaml: "
                "yaml: unmarshal errors:\n  line 1: mapping key \"a\" already defined at line "
                "1\\x1b\n"
                "- skipped " +
                shown + ".md: its name does not end in .yaml or .yml\n");
}

TEST(TextReport, VerdictsPerFolderAndFile) {
  // Document 0 has a finding and document 1 has none.
  Checked checked = runOf({invalid("/r/a.yaml", {kMissing}), invalid("/r/b.yaml", {})});
  // Puts a walked workspace in front of the two single files. Folder "duts" shows the valid
  // document 1 again, and "storage" has no documents at all; both count as passed.
  checked.events.insert(checked.events.begin(), {{RunEvent::Kind::kPath, "/r/.orvane"},
                                                 {RunEvent::Kind::kFolder, "duts"},
                                                 {RunEvent::Kind::kDocument, "", 1},
                                                 {RunEvent::Kind::kFolderEnd},
                                                 {RunEvent::Kind::kFolder, "storage"},
                                                 {RunEvent::Kind::kFolderEnd}});
  // The colour starts before the indentation and is reset after the line end, so a red block spans
  // all its findings. A single file gets "- validation passed", not the indented "  - passed" of a
  // folder.
  EXPECT_EQ(RenderText(checked, true),
            "Validating files in /r/.orvane...\n"
            "- duts\n\x1b[32m  - passed\n\x1b[0m"
            "- storage\n\x1b[32m  - passed\n\x1b[0m"
            "Validating files in /r/a.yaml...\n"
            "\x1b[31m  - /r/a.yaml: invalid YAML:\n    - name is required\n\x1b[0m"
            "Validating files in /r/b.yaml...\n"
            "\x1b[32m- validation passed\n\x1b[0m");
}

TEST(GithubReport, SurvivesGithubsParsing) {
  struct Case {
    std::string path;
    schema::Finding finding;
    std::string message;  // as the runner shows it
  } cases[] = {
      {".orvane/a.yaml",
       {json::Location{}, "runs-on", "runs-on is required", 1, 1},
       "runs-on is required"},
      {".orvane/dir,with:odd%chars/x.yml",
       {json::Location{Step::Key("a"), Step::Key("b")}, "50%:x,y",
        "Additional property 50%:x,y is not allowed", 3, 7},
       "a.b: Additional property 50%:x,y is not allowed"},
      {".orvane/w.yaml",
       {std::nullopt, std::nullopt, "failed to parse YAML to JSON: line 2\nand more\r\nend %0A", 2,
        1},
       "failed to parse YAML to JSON: line 2\nand more\r\nend %0A"},
  };
  // The last case mixes real line ends with a literal "%0A": both have to come back as they were,
  // which fails if percent signs are not escaped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string report = RenderReport(ReportFormat::kGithub, runOf({invalid(c.path, {c.finding})}));
    auto got = lines(report);
    // Stops the test here on a wrong count, since got[0] is read next.
    ASSERT_EQ(got.size(), 1u) << report;
    Command command = parseCommand(got[0]);
    EXPECT_EQ(command.name, "error");
    EXPECT_EQ(command.properties["file"], c.path);
    EXPECT_EQ(command.properties["line"], std::to_string(c.finding.line));
    EXPECT_EQ(command.properties["col"], std::to_string(c.finding.column));
    EXPECT_EQ(command.properties["title"], "orvctl validate");
    EXPECT_EQ(command.message, c.message);
  }
}

TEST(GitlabReport, FingerprintsNameTheProblemNotItsLine) {
  // Renders one document with these findings and gives back the fingerprints in the order of the
  // issues.
  auto fingerprints = [](std::vector<schema::Finding> findings, std::string path = "a.yaml") {
    std::string text =
        RenderReport(ReportFormat::kGitlab, runOf({invalid(std::move(path), std::move(findings))}));
    std::vector<std::string> out;
    auto issues = json::ParseJson(text, json::KeyOrder::kText);
    EXPECT_TRUE(issues.has_value()) << text;
    // The expectation above does not stop the lambda, so the missing value must not be
    // dereferenced.
    if (!issues) return out;
    for (const auto& issue : issues->array()) out.push_back(issue.Find("fingerprint")->string());
    return out;
  };
  const schema::Finding& missing = kMissing;
  schema::Finding moved = missing;
  moved.line = 9;
  auto first = fingerprints({missing});
  EXPECT_EQ(first, fingerprints({missing}));
  EXPECT_EQ(first, fingerprints({moved}));  // lines added above do not make it a new problem
  EXPECT_NE(first, fingerprints({missing}, "b.yaml"));
  auto twice = fingerprints({missing, missing});  // equal problems stay apart
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_NE(twice[0], twice[1]);
  // The first of two equal findings is occurrence 0, just as when it stands alone, so a new
  // duplicate leaves the known issue's identity untouched.
  EXPECT_EQ(twice[0], first[0]);

  // One file checked twice in a run (given itself and inside its workspace): still apart.
  std::string text = RenderReport(
      ReportFormat::kGitlab, runOf({invalid("a.yaml", {missing}), invalid("a.yaml", {missing})}));
  auto issues = json::ParseJson(text, json::KeyOrder::kText);
  ASSERT_TRUE(issues.has_value()) << text;
  // A count kept per document would make both occurrence 0 and give them one fingerprint.
  ASSERT_EQ(issues->array().size(), 2u);
  EXPECT_NE(issues->array()[0].Find("fingerprint")->string(),
            issues->array()[1].Find("fingerprint")->string());
}

// The groups arrive as a, b, a. The two documents of a have to end up in one suite of two tests
// and one failure, not in two suites.
TEST(JunitReport, OneSuitePerWorkspaceWhateverTheOrder) {
  std::string text = RenderReport(ReportFormat::kJunit,
                                  runOf({invalid("a/.orvane/x.yaml", {kMissing}, "a/.orvane"),
                                         invalid("b/.orvane/y.yaml", {}, "b/.orvane"),
                                         invalid("a/.orvane/z.yaml", {}, "a/.orvane")}));
  EXPECT_THAT(text, HasSubstr("<testsuite name=\"a/.orvane\" tests=\"2\" failures=\"1\""));
  EXPECT_THAT(text, HasSubstr("<testsuite name=\"b/.orvane\" tests=\"1\" failures=\"0\""));
  // The first and last match are the same, so the suite is opened once.
  EXPECT_EQ(text.find("<testsuite name=\"a/.orvane\""),
            text.rfind("<testsuite name=\"a/.orvane\""));
}

// The other formats name files relative to the repository's root where they lie below it.
TEST(Reports, NameFilesBelowTheRootRelativeToIt) {
  // A path that is not expected to exist, so there are no links on disk to resolve and the result
  // does not depend on the machine.
  const std::string root = "/nonexistent/repo";
  Checked checked = runOf({invalid(root + "/.orvane/a.yaml", {kMissing}, root + "/.orvane"),
                           invalid("/elsewhere/b.yaml", {kMissing}, "/elsewhere")});
  std::string github = RenderReport(ReportFormat::kGithub, checked, {.root = root});
  EXPECT_THAT(github, HasSubstr("::error file=.orvane/a.yaml,line=1,"));
  // Outside the root the path stays absolute instead of turning into a chain of "..".
  EXPECT_THAT(github, HasSubstr("::error file=/elsewhere/b.yaml,line=1,"));
  // The group is shortened like the file names, not just the documents.
  EXPECT_THAT(RenderReport(ReportFormat::kJunit, checked, {.root = root}),
              HasSubstr("<testsuite name=\".orvane\""));
}

// A run with no documents still has to give a report that a CI system can parse: nothing at all
// for GitHub, an empty array for GitLab, and a true verdict with no files for JSON.
TEST(Reports, EmptyRunsAreWellFormed) {
  const Checked none;
  EXPECT_EQ(RenderReport(ReportFormat::kGithub, none), "");
  EXPECT_EQ(json::ParseJson(RenderReport(ReportFormat::kGitlab, none), json::KeyOrder::kText),
            json::JsonValue::EmptyArray());
  auto report = json::ParseJson(RenderReport(ReportFormat::kJson, none), json::KeyOrder::kText);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report->Find("valid"), json::JsonValue::Boolean(true));
  EXPECT_EQ(*report->Find("files"), json::JsonValue::EmptyArray());
  EXPECT_THAT(RenderReport(ReportFormat::kJunit, none),
              HasSubstr("<testsuites name=\"orvctl validate\" tests=\"0\" failures=\"0\">"));
}

TEST(ReportFormats, NamesAreChecked) {
  for (std::string_view name : {"text", "json", "github", "gitlab", "junit"}) {
    EXPECT_TRUE(ParseReportFormat(name).has_value()) << name;
  }
  // The upper-case spelling checks that names are matched by case, and the message that the
  // refused name is shown in quotes.
  auto unknown = ParseReportFormat("JSON");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(),
            "unknown format \"JSON\": expected text, json, github, gitlab or junit");
}

}  // namespace
}  // namespace orvctl::workspace
