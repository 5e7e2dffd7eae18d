// `orvctl validate` reports for CI systems and editors, read back by their consumers, and its
// pre-commit hook run by pre-commit, in temporary working copies.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvctl/json/json_value.h"
#include "tests/support/git_fixture.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The source tree, which holds the hook file, the consumers' schemas and the golden files.
const fs::path kSource = ORVCTL_SOURCE_DIR;

// A program of the system by its name, as a shell would find it.
std::string programPath(const std::string& name) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    fs::path path = fs::path(dir) / name;
    if (fs::exists(path)) return path.string();
  }
  ADD_FAILURE() << name << " is not installed (scripts/dev test installs it)";
  return name;
}

RunResult runIn(const GitRepo& repo, const std::vector<std::string>& args) {
  return RunOrvctl(args, {.cwd = repo.root(), .env = {{"HOME", repo.home().string()}}});
}

// One problem of the fixture: the file, the text a report shows for it (location and
// description), and the line and column of the node it concerns.
struct Problem {
  std::string file;
  std::string text;
  int line;
  int column;
};

// A workspace whose documents each show one kind of problem; boot.yaml is valid.
void writeFixture(const GitRepo& repo) {
  repo.Write(".orvane/workflows/fw/workflow.yaml", "name: fw\ndescription: d\n");
  repo.Write(".orvane/workflows/fw2/workflow.yaml",
             "name: fw2\ndescription: d\n<<: {runs-on: 5}\n");
  repo.Write(
      ".orvane/duts/board/dut.yaml",
      "name: board\nlabel: lab\nattributes:\n  Host: \"10.0.0.2\"\n\"x<&>\\\"%,:\\ny\": 1\n");
  repo.Write(".orvane/storage/images/storage.yaml", "name: images\nuri: [orvctl://images\n");
  const std::string stage = "name: t\ndescription: d\nstages:\n  - name: run\n    steps:\n";
  repo.Write(".orvane/workflows/fw/tests/boot.yaml",
             stage +
                 "      - cmd: sleep\n        name: wait\n        parameters:\n"
                 "          duration: 1m30s\n");
  repo.Write(".orvane/workflows/fw/tests/types.yaml",
             stage +
                 "      - cmd: sleep\n        name: wait\n        parameters:\n"
                 "          duration: [1]\n");
  repo.Write(".orvane/workflows/fw/tests/nokind.yaml",
             stage + "      - cmd: nosuch\n        name: x\n");
  repo.Write(".orvane/workflows/fw/tests/alias.yaml",
             stage +
                 "      - &wait {cmd: sleep, name: wait, parameters: {time: 5}}\n"
                 "      - *wait\n");
}

const std::vector<Problem>& fixtureProblems() {
  static const std::vector<Problem> kProblems = {
      {".orvane/workflows/fw/workflow.yaml", "runs-on is required", 1, 1},  // a missing key
      {".orvane/duts/board/dut.yaml", "Additional property x<&>\"%,:\ny is not allowed", 5,
       1},  // an extra key, with characters every format must escape
      {".orvane/workflows/fw/tests/types.yaml",
       "stages.0.steps.0.parameters.duration: Invalid type. Expected: string, given: array", 9,
       21},  // a wrong type deep in a step
      {".orvane/workflows/fw/tests/nokind.yaml",
       "stages.0.steps.0: Must validate at least one schema (anyOf)", 6, 9},  // a step of no kind
      {".orvane/storage/images/storage.yaml",
       "failed to parse YAML to JSON: failed to unmarshal yaml: yaml: line 3: did not find "
       "expected ',' or ']'",
       3, 1},  // a YAML syntax error, where the reader stopped
      {".orvane/workflows/fw/tests/alias.yaml",
       "stages.0.steps.1: Must validate at least one schema (anyOf)", 7, 9},  // at the alias
      {".orvane/workflows/fw/tests/alias.yaml",
       "stages.0.steps.1.parameters: Additional property time is not allowed", 6,
       53},  // inside the alias: where the anchored node wrote the key
      {".orvane/workflows/fw2/workflow.yaml",
       "runs-on: Invalid type. Expected: string, given: integer", 3, 15},  // a merged value
  };
  return kProblems;
}

// What a report gave for one problem: file, text, line and column (0 where it has none).
using Found = std::vector<Problem>;

json::JsonValue parseJson(const std::string& text) {
  auto value = json::ParseJson(text, json::KeyOrder::kText);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::JsonValue();
}

int integerOf(const json::JsonValue* value) { return std::stoi(std::string(value->number())); }

Found fromJson(const std::string& text) {
  Found found;
  auto report = parseJson(text);
  for (const auto& file : report.Find("files")->array()) {
    for (const auto& v : file.Find("violations")->array()) {
      const json::JsonValue* at = v.Find("path");
      std::string location = at->is_null() ? "" : at->string();
      std::string shown = v.Find("message")->string();
      if (!location.empty() && location != "(root)") shown.insert(0, location + ": ");
      found.push_back({file.Find("path")->string(), shown, integerOf(v.Find("line")),
                       integerOf(v.Find("column"))});
    }
  }
  return found;
}

// GitHub's documented unescaping of workflow-command data and properties.
std::string githubUnescape(std::string text, bool property) {
  std::vector<std::pair<std::string, std::string>> codes = {{"%0D", "\r"}, {"%0A", "\n"}};
  if (property) codes.insert(codes.end(), {{"%3A", ":"}, {"%2C", ","}});
  codes.push_back({"%25", "%"});
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [code, c] : codes) {
      if (text.compare(i, code.size(), code) == 0) {
        out += c;
        i += code.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

Found fromGithub(const std::string& text) {
  Found found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("::error ")) << line;
    auto end = line.find("::", 2);
    std::map<std::string, std::string> properties;
    std::istringstream pairs(line.substr(8, end - 8));
    for (std::string pair; std::getline(pairs, pair, ',');) {
      auto equals = pair.find('=');
      properties[pair.substr(0, equals)] = githubUnescape(pair.substr(equals + 1), true);
    }
    EXPECT_EQ(properties["title"], "orvctl validate");
    found.push_back({properties["file"], githubUnescape(line.substr(end + 2), false),
                     std::stoi(properties["line"]), std::stoi(properties["col"])});
  }
  return found;
}

Found fromGitlab(const std::string& text) {
  Found found;
  const json::JsonValue issues = parseJson(text);
  for (const auto& issue : issues.array()) {
    const json::JsonValue* location = issue.Find("location");
    found.push_back({location->Find("path")->string(), issue.Find("description")->string(),
                     integerOf(location->Find("lines")->Find("begin")), 0});
  }
  return found;
}

std::string xmlUnescape(std::string text) {
  for (auto [entity, c] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#10;", "\n"}, {"&amp;", "&"}}) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, entity.size(), c);
    }
  }
  return text;
}

// The JUnit report's failure texts, one "file:line:column: text" line per problem.
std::string junitFailures(const std::string& text) {
  std::string out;
  for (size_t at = 0; (at = text.find("<failure ", at)) != std::string::npos;) {
    size_t start = text.find('>', at) + 1;
    size_t end = text.find("</failure>", start);
    out += xmlUnescape(text.substr(start, end - start));
    at = end;
  }
  return out;
}

class ValidateReports : public ::testing::Test {
 protected:
  void SetUp() override { writeFixture(repo_); }

  std::string report(const std::string& format) {
    auto result = runIn(repo_, {"validate", "--format", format});
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  GitRepo repo_;
};

bool sameProblem(const Problem& found, const Problem& want, bool with_column) {
  return found.file == want.file && found.text == want.text && found.line == want.line &&
         (!with_column || found.column == want.column);
}

TEST_F(ValidateReports, EveryFormatPlacesEveryProblem) {
  const std::string json = report("json");
  const std::string github = report("github");
  const std::string gitlab = report("gitlab");
  const std::string junit = junitFailures(report("junit"));
  const Found in_json = fromJson(json);
  const Found in_github = fromGithub(github);
  const Found in_gitlab = fromGitlab(gitlab);
  for (const Problem& want : fixtureProblems()) {
    SCOPED_TRACE(want.file + ": " + want.text);
    auto has = [&](const Found& found, bool with_column) {
      return std::any_of(found.begin(), found.end(),
                         [&](const Problem& p) { return sameProblem(p, want, with_column); });
    };
    EXPECT_TRUE(has(in_json, true)) << json;
    EXPECT_TRUE(has(in_github, true)) << github;
    EXPECT_TRUE(has(in_gitlab, false)) << gitlab;
    EXPECT_THAT(junit, HasSubstr(want.file + ":" + std::to_string(want.line) + ":" +
                                 std::to_string(want.column) + ": " + want.text + "\n"));
  }
  // The valid document is listed in the reports that list documents, and only there.
  EXPECT_THAT(json, HasSubstr("\"path\": \".orvane/workflows/fw/tests/boot.yaml\""));
  EXPECT_THAT(github, ::testing::Not(HasSubstr("boot.yaml")));
}

// The reports as a whole, against golden files (ORVCTL_UPDATE_GOLDEN=1 rewrites them).
TEST_F(ValidateReports, MatchTheGoldenFiles) {
  for (std::string format : {"json", "github", "gitlab", "junit"}) {
    SCOPED_TRACE(format);
    fs::path golden = kSource / "tests/e2e/golden" / ("validate." + format);
    std::string got = report(format);
    if (std::getenv("ORVCTL_UPDATE_GOLDEN") != nullptr) {
      std::ofstream(golden, std::ios::binary) << got;
    }
    EXPECT_EQ(got, ReadFile(golden));
  }
}

TEST_F(ValidateReports, ConsumersThatAreNotOursAcceptThem) {
  const fs::path dir = repo_.tmp().path();
  auto write = [&](const std::string& name, const std::string& format) {
    fs::path file = dir / name;
    std::ofstream(file, std::ios::binary) << report(format);
    return file.string();
  };
  const std::string junit = write("report.xml", "junit");
  const std::string gitlab = write("gl-code-quality.json", "gitlab");
  auto run = [](const std::string& program, const std::vector<std::string>& args) {
    return RunProgram(programPath(program), args, {.cwd = fs::temp_directory_path()});
  };

  auto xmllint = run("xmllint", {"--noout", "--schema",
                                 (kSource / "tests/e2e/schemas/junit.xsd").string(), junit});
  EXPECT_EQ(xmllint.exit_code, 0) << xmllint.err;

  // junitparser (Debian's python3-junitparser) reads the suites, cases and failures.
  auto parsed = run("python3", {"-c",
                                "import sys, junitparser\n"
                                "xml = junitparser.JUnitXml.fromfile(sys.argv[1])\n"
                                "for suite in xml:\n"
                                "    failed = sum(1 for case in suite if not case.is_passed)\n"
                                "    print(suite.name, suite.tests, failed)\n",
                                junit});
  EXPECT_EQ(parsed.exit_code, 0) << parsed.err;
  EXPECT_EQ(parsed.out, ".orvane 8 7\n");

  // The Code Quality report against the format's JSON Schema, by python3-jsonschema.
  auto checked =
      run("python3",
          {"-c",
           "import json, sys, jsonschema\n"
           "jsonschema.validate(json.load(open(sys.argv[1])), json.load(open(sys.argv[2])))\n",
           gitlab, (kSource / "tests/e2e/schemas/gitlab-code-quality.schema.json").string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
}

TEST_F(ValidateReports, AReportOnStandardOutputStandsAlone) {
  auto alone = runIn(repo_, {"validate", "--format=json"});
  EXPECT_TRUE(json::ParseJson(alone.out, json::KeyOrder::kText).has_value()) << alone.out;
  EXPECT_THAT(alone.out, ::testing::Not(HasSubstr("Validating files")));

  // With --output the report goes to the file, and the text is printed as without a format.
  const fs::path file = repo_.tmp().path() / "report.json";
  auto both = runIn(repo_, {"validate", "-F", "json", "--output", file.string()});
  auto text = runIn(repo_, {"validate"});
  EXPECT_EQ(both.out, text.out);
  EXPECT_EQ(ReadFile(file), alone.out);
  // "-" names standard output, as leaving --output out does.
  EXPECT_EQ(runIn(repo_, {"validate", "-F", "json", "-o", "-"}).out, alone.out);

  // The text has no report to write, and a format must be one of the five.
  auto text_to_file = runIn(repo_, {"validate", "--output", file.string()});
  EXPECT_THAT(text_to_file.out,
              HasSubstr("--output takes the report of a --format other than text"));
  // A format other than text promises standard output to a report: errors go to standard error.
  auto unknown = runIn(repo_, {"validate", "--format", "xml"});
  EXPECT_EQ(unknown.out, "");
  EXPECT_THAT(unknown.err, HasSubstr("validation failed: unknown format \"xml\": expected text, "
                                     "json, github, gitlab or junit"));
}

TEST(ValidateCommand, SeveralPathsInTheOrderGiven) {
  GitRepo repo;
  writeFixture(repo);
  const fs::path ws = repo.root() / ".orvane";
  auto result = runIn(repo, {"validate", ".orvane/workflows/fw/tests/boot.yaml",
                             ".orvane/workflows/fw/workflow.yaml", ".orvane/duts/board/dut.yaml"});
  EXPECT_EQ(result.err, "");
  const std::string out = StripBanner(result.out);
  const std::string boot = (ws / "workflows/fw/tests/boot.yaml").string();
  const std::string workflow = (ws / "workflows/fw/workflow.yaml").string();
  const std::string dut = (ws / "duts/board/dut.yaml").string();
  EXPECT_EQ(out, "Validating files in " + boot + "...\n- validation passed\n" +
                     "Validating files in " + workflow + "...\n  - " + workflow +
                     ": invalid YAML:\n    - runs-on is required\n" + "Validating files in " + dut +
                     "...\n  - " + dut +
                     ": invalid YAML:\n    - Additional property x<&>\"%,:\\x0ay is not allowed\n");
}

// pre-commit runs the hook this repository defines on the staged documents, as its git hook
// does before a commit: offline, from a local clone, with the orvctl of the build on PATH.
TEST(PreCommitHook, PassesOnAValidDocumentAndFailsWithPositions) {
  GitRepo hooks;
  fs::copy_file(kSource / ".pre-commit-hooks.yaml", hooks.root() / ".pre-commit-hooks.yaml");
  hooks.Git({"add", ".pre-commit-hooks.yaml"});
  hooks.Git({"commit", "-q", "-m", "hooks"});

  GitRepo repo;
  repo.Write(".pre-commit-config.yaml", "repos:\n  - repo: " + hooks.root().string() +
                                            "\n    rev: " + hooks.Head() +
                                            "\n    hooks:\n      - id: orvctl-validate\n");
  repo.Write(".orvane/workflows/fw/workflow.yaml",
             "name: fw\ndescription: firmware tests\nruns-on: lab\n");
  repo.Git({"add", "-A"});
  repo.Git({"commit", "-q", "-m", "workspace"});
  const std::string path = fs::path(OrvctlBinary()).parent_path().string() + ":/usr/bin:/bin";
  auto preCommit = [&] {
    return RunProgram(programPath("pre-commit"), {"run", "--verbose"},
                      {.cwd = repo.root(),
                       .env = {{"HOME", repo.home().string()},
                               {"PATH", path},
                               {"PRE_COMMIT_HOME", (repo.tmp().path() / "cache").string()}},
                       .timeout = std::chrono::seconds(120)});
  };
  writeFixture(repo);

  repo.Git({"add", ".orvane/workflows/fw/tests/boot.yaml"});
  auto passed = preCommit();
  EXPECT_EQ(passed.exit_code, 0) << passed.out << passed.err;
  EXPECT_THAT(passed.out, HasSubstr("orvctl validate"));
  EXPECT_THAT(passed.out, HasSubstr("Passed"));

  repo.Git({"add", ".orvane/workflows/fw/tests/types.yaml"});
  auto failed = preCommit();
  EXPECT_THAT(failed.out, HasSubstr("::error file=.orvane/workflows/fw/tests/types.yaml,line=9,"
                                    "col=21,title=orvctl validate::stages.0.steps.0.parameters."
                                    "duration: Invalid type. Expected: string, given: array"));
  // The hook fails through validate's exit status for invalid documents.
  EXPECT_NE(failed.exit_code, 0) << failed.out << failed.err;
  EXPECT_THAT(failed.out, HasSubstr("Failed"));
}

}  // namespace
}  // namespace orvctl::testing
