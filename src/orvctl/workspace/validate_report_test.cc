#include "orvctl/workspace/validate_report.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvctl/json/json_value.h"

namespace orvctl::workspace {
namespace {

using ::testing::HasSubstr;

// A workflow command as GitHub's runner reads it: "::name prop=value,...::message", each
// property value and the message unescaped by the documented rules (%25, %0D, %0A, and in
// properties %3A and %2C).
struct Command {
  std::string name;
  std::map<std::string, std::string> properties;
  std::string message;
};

std::string unescape(std::string_view text, bool property) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view rest = text.substr(i);
    auto take = [&](std::string_view code, char c) {
      if (!rest.starts_with(code)) return false;
      out += c;
      i += code.size() - 1;
      return true;
    };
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
  auto end = line.find("::");
  std::string_view head = line.substr(0, end);
  command.message = unescape(line.substr(end + 2), false);
  auto space = head.find(' ');
  command.name = std::string(head.substr(0, space));
  std::string_view properties = space == std::string_view::npos ? "" : head.substr(space + 1);
  while (!properties.empty()) {
    auto comma = properties.find(',');
    std::string_view pair = properties.substr(0, comma);
    auto equals = pair.find('=');
    command.properties[std::string(pair.substr(0, equals))] =
        unescape(pair.substr(equals + 1), true);
    properties = comma == std::string_view::npos ? "" : properties.substr(comma + 1);
  }
  return command;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line lacks its end";
  return out;
}

TEST(GithubReport, SurvivesGithubsParsing) {
  struct Case {
    std::string path;
    schema::Finding finding;
    std::string message;  // as the runner shows it
  } cases[] = {
      {".orvane/a.yaml", {"(root)", "runs-on is required", 1, 1}, "runs-on is required"},
      {".orvane/dir,with:odd%chars/x.yml",
       {"a.b", "Additional property 50%:x,y is not allowed", 3, 7},
       "a.b: Additional property 50%:x,y is not allowed"},
      {".orvane/w.yaml",
       {"", "failed to parse YAML to JSON: line 2\nand more\r\nend %0A", 2, 1},
       "failed to parse YAML to JSON: line 2\nand more\r\nend %0A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string report = RenderReport(ReportFormat::kGithub,
                                      {{c.path, ".orvane", "schema.json", false, {c.finding}}});
    auto got = lines(report);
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
  auto fingerprints = [](std::vector<schema::Finding> findings, std::string path = "a.yaml") {
    std::string text = RenderReport(ReportFormat::kGitlab,
                                    {{path, ".orvane", "schema.json", false, std::move(findings)}});
    std::vector<std::string> out;
    auto issues = json::ParseJson(text, json::KeyOrder::kText);
    EXPECT_TRUE(issues.has_value()) << text;
    if (!issues) return out;
    for (const auto& issue : issues->array()) out.push_back(issue.Find("fingerprint")->string());
    return out;
  };
  schema::Finding missing{"(root)", "name is required", 1, 1};
  schema::Finding moved = missing;
  moved.line = 9;
  auto first = fingerprints({missing});
  EXPECT_EQ(first, fingerprints({missing}));
  EXPECT_EQ(first, fingerprints({moved}));  // lines added above do not make it a new problem
  EXPECT_NE(first, fingerprints({missing}, "b.yaml"));
  auto twice = fingerprints({missing, missing});  // equal problems stay apart
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_NE(twice[0], twice[1]);
  EXPECT_EQ(twice[0], first[0]);

  // One file checked twice in a run (given itself and inside its workspace): still apart.
  std::string text =
      RenderReport(ReportFormat::kGitlab, {{"a.yaml", ".orvane", "schema.json", false, {missing}},
                                           {"a.yaml", ".orvane", "schema.json", false, {missing}}});
  auto issues = json::ParseJson(text, json::KeyOrder::kText);
  ASSERT_TRUE(issues.has_value()) << text;
  ASSERT_EQ(issues->array().size(), 2u);
  EXPECT_NE(issues->array()[0].Find("fingerprint")->string(),
            issues->array()[1].Find("fingerprint")->string());
}

TEST(JunitReport, OneSuitePerWorkspaceWhateverTheOrder) {
  schema::Finding missing{"(root)", "name is required", 1, 1};
  std::string text = RenderReport(ReportFormat::kJunit,
                                  {{"a/.orvane/x.yaml", "a/.orvane", "s.json", false, {missing}},
                                   {"b/.orvane/y.yaml", "b/.orvane", "s.json", true, {}},
                                   {"a/.orvane/z.yaml", "a/.orvane", "s.json", true, {}}});
  EXPECT_THAT(text, HasSubstr("<testsuite name=\"a/.orvane\" tests=\"2\" failures=\"1\""));
  EXPECT_THAT(text, HasSubstr("<testsuite name=\"b/.orvane\" tests=\"1\" failures=\"0\""));
  EXPECT_EQ(text.find("<testsuite name=\"a/.orvane\""),
            text.rfind("<testsuite name=\"a/.orvane\""));
}

TEST(Reports, EmptyRunsAreWellFormed) {
  EXPECT_EQ(RenderReport(ReportFormat::kGithub, {}), "");
  EXPECT_EQ(json::ParseJson(RenderReport(ReportFormat::kGitlab, {}), json::KeyOrder::kText),
            json::JsonValue::EmptyArray());
  auto report = json::ParseJson(RenderReport(ReportFormat::kJson, {}), json::KeyOrder::kText);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(*report->Find("valid"), json::JsonValue::Boolean(true));
  EXPECT_EQ(*report->Find("files"), json::JsonValue::EmptyArray());
  EXPECT_THAT(RenderReport(ReportFormat::kJunit, {}),
              HasSubstr("<testsuites name=\"orvctl validate\" tests=\"0\" failures=\"0\">"));
}

TEST(ReportFormats, NamesAreChecked) {
  for (std::string_view name : {"text", "json", "github", "gitlab", "junit"}) {
    EXPECT_TRUE(ParseReportFormat(name).has_value()) << name;
  }
  auto unknown = ParseReportFormat("JSON");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(),
            "unknown format \"JSON\": expected text, json, github, gitlab or junit");
}

}  // namespace
}  // namespace orvctl::workspace
