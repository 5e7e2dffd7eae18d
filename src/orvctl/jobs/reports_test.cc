/*
 * Checks the reports against one sample request whose names and logs carry markup, control bytes
 * and path separators, so that each output has to escape them in its own way. sampleRequest
 * decodes the request from JSON as the service would send it, and the tests compare whole
 * documents, file trees and tables with the expected text. The file tests work in temporary
 * folders and read back what was written. One test also runs xmllint and a Python reader on the
 * JUnit output, so both programs, and the junitparser module, must be installed.
 */
#include "orvctl/jobs/reports.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvctl/api/json.h"
#include "orvctl/base/base64.h"
#include "tests/support/fake_env.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::jobs {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string b64(std::string_view text) { return base::EncodeBase64(text); }

// Only the leading bytes decide the extension; " rest" shows that what follows them does not
// matter and is saved too.
const std::string kPng = "\x89PNG\r\n\x1a\n rest";
const std::string kJpg = "\xFF\xD8\xFF\xE0 rest";

// A request with a passed, a failed, an erred and a queued job; its texts carry markup.
api::JobRequest sampleRequest() {
  // Logs, step errors and pictures are spliced in as Base64, since raw control bytes and bytes
  // that are not UTF-8 have no place in a JSON string. The first job gets its duration from start
  // and end, the second from "duration", and the last two have none.
  std::string json = R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","status":"failed","jobs":[
      {"test":{"name":"boot"},"label":"x86","status":"passed",
       "start_time":"2024-05-01T10:00:00Z","end_time":"2024-05-01T10:00:01.25Z",
       "stages":[{"name":"test","steps":[{"name":"boot","logs":")" +
                     b64("ok\n") + R"(",
         "picture":{"data":")" +
                     b64(kPng) + R"("}}]}]},
      {"test":{"name":"a<b>&\"c\""},"label":"arm|1","status":"failed","duration":"2s",
       "stages":[{"name":"../up","steps":[{"name":"ping/x","status":"failed",
         "error":")" +
                     b64("no route\n") + R"(","logs":")" + b64("l1\n\x1b[0ml2 ]]>\n") + R"(",
         "picture":{"data":")" +
                     b64(kJpg) + R"("}},
         {"name":"odd","picture":{"data":")" +
                     b64("GIF89a") + R"("}}]}]},
      {"test":{"name":"flash"},"label":"x86","status":"error","error":"DUT offline"},
      {"test":{"name":"later"},"label":"x86","status":"queued"}]})";
  // A failed decode is reported here, and the empty request returned then makes the caller's
  // comparisons fail without a crash.
  auto request = api::DecodeJson<api::JobRequest>(json);
  EXPECT_TRUE(request.has_value()) << request.error().message();
  return request.value_or(api::JobRequest{});
}

// The expected text pins the escaping: the newline in an attribute is written as "&#10;", because
// an XML parser would turn a raw one into a space. The escape byte, which XML 1.0 forbids, becomes
// U+FFFD, and "]]>" may not stand in text as it is. The total of 3.250 is 1.25 s plus 2 s.
TEST(RenderJunit, ACaseAJobWithTheFailingStepAndItsLogs) {
  EXPECT_EQ(RenderJunit(sampleRequest(), "ci"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites name=\"orvctl\" tests=\"4\" failures=\"1\" errors=\"1\" time=\"3.250\">\n"
            "  <testsuite name=\"ci\" tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\" "
            "time=\"3.250\">\n"
            "    <testcase name=\"boot\" classname=\"ci.x86\" time=\"1.250\"/>\n"
            "    <testcase name=\"a&lt;b&gt;&amp;&quot;c&quot;\" classname=\"ci.arm|1\" "
            "time=\"2.000\">\n"
            "      <failure message=\"stage ../up, step ping/x: no route&#10;\" "
            "type=\"failed\">l1\n\xEF\xBF\xBD[0ml2 ]]&gt;\n</failure>\n"
            "    </testcase>\n"
            "    <testcase name=\"flash\" classname=\"ci.x86\">\n"
            "      <error message=\"DUT offline\" type=\"error\">DUT offline</error>\n"
            "    </testcase>\n"
            "    <testcase name=\"later\" classname=\"ci.x86\">\n"
            "      <skipped message=\"status queued\"/>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
}

TEST(RenderJunit, LongLogsKeepTheirLastMebibyte) {
  api::JobRequest request = sampleRequest();
  // Two bytes, then 1048576, then three make 1048581, which is 5 over the limit. The cut drops the
  // two-byte character and three of the x's, and "END" survives.
  std::string logs = "\xC3\xA9" + std::string(kJunitTextLimit, 'x') + "END";
  (*(*request.jobs)[1].stages)[0].steps->front().logs.value = logs;
  std::string junit = RenderJunit(request, "ci");
  EXPECT_THAT(junit, HasSubstr(">[the first 5 bytes are left out]\nxxx"));
  EXPECT_THAT(junit, HasSubstr("xxxEND</failure>"));
}

// The readers that CI systems use take the report: the schema of Jenkins' JUnit format, and
// junitparser.
TEST(RenderJunit, ReadersTakeIt) {
  testing::TempDir tmp;
  fs::path file = tmp.Write("report.xml", RenderJunit(sampleRequest(), "ci"));
  // Exit code 0 means that the file is well-formed and fits the schema; the program's error output
  // is shown otherwise.
  auto xmllint = testing::RunProgram(
      "/usr/bin/xmllint",
      {"--noout", "--schema", std::string(ORVCTL_SOURCE_DIR) + "/tests/e2e/schemas/junit.xsd",
       file.string()},
      {.cwd = tmp.path()});
  EXPECT_EQ(xmllint.exit_code, 0) << xmllint.err;
  auto parsed = testing::RunProgram("/usr/bin/python3",
                                    {"-c",
                                     "import sys, junitparser\n"
                                     "for suite in junitparser.JUnitXml.fromfile(sys.argv[1]):\n"
                                     "    for case in suite:\n"
                                     "        kinds = [type(r).__name__ for r in case.result]\n"
                                     "        print(suite.name, case.name, case.time, kinds)\n",
                                     file.string()},
                                    {.cwd = tmp.path()});
  EXPECT_EQ(parsed.exit_code, 0) << parsed.err;
  // A case without a time attribute reads as None, and a passed one has an empty result list.
  EXPECT_EQ(parsed.out,
            "ci boot 1.25 []\n"
            "ci a<b>&\"c\" 2.0 ['Failure']\n"
            "ci flash None ['Error']\n"
            "ci later None ['Skipped']\n");
}

// Lists regular files only, by their path relative to `dir`; empty folders, such as the queued
// job's, do not show.
std::set<std::string> filesBelow(const fs::path& dir) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) found.insert(entry.path().lexically_relative(dir).string());
  }
  return found;
}

std::string contentOf(const fs::path& file) {
  // Binary mode keeps the picture's "\r\n" as it is on every platform.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SaveJobFiles, NamedByJobStageAndStepBelowTheFolder) {
  testing::TempDir tmp;
  fs::path dir = tmp.path() / "lab";
  auto saved = SaveJobFiles(sampleRequest(), dir);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  // Two files come from the first job, four from the second and one from the third; the queued job
  // has nothing to save.
  EXPECT_EQ(*saved, 7u);
  EXPECT_EQ(filesBelow(dir), (std::set<std::string>{
                                 "1-boot/1-test/1-boot.log",
                                 "1-boot/1-test/1-boot.png",
                                 "2-a_b___c_/1-.._up/1-ping_x.log",
                                 "2-a_b___c_/1-.._up/1-ping_x.error.txt",
                                 "2-a_b___c_/1-.._up/1-ping_x.jpg",
                                 "2-a_b___c_/1-.._up/2-odd.bin",
                                 "3-flash/error.txt",
                             }));
  EXPECT_EQ(contentOf(dir / "1-boot/1-test/1-boot.png"), kPng);
  EXPECT_EQ(contentOf(dir / "2-a_b___c_/1-.._up/1-ping_x.error.txt"), "no route\n");
  // Counted from the parent folder, so a file that the stage name "../up" had led out of "lab"
  // would show here as an eighth or under another path.
  EXPECT_EQ(filesBelow(tmp.path()).size(), 7u);
}

TEST(SaveJobFiles, NeverThroughALink) {
  testing::TempDir tmp;
  testing::TempDir elsewhere;
  fs::path dir = tmp.path() / "lab";
  fs::create_directories(dir);
  // The link takes the name that the first job's folder will get, so saving meets it at once. The
  // name must follow the sample's first job if that changes.
  fs::create_directory_symlink(elsewhere.path(), dir / "1-boot");
  auto saved = SaveJobFiles(sampleRequest(), dir);
  ASSERT_FALSE(saved.has_value());
  EXPECT_THAT(saved.error().message(), HasSubstr("symbolic link"));
  // An error alone is not enough: the link's target must also have stayed empty.
  EXPECT_TRUE(filesBelow(elsewhere.path()).empty());
}

TEST(PictureExtension, ByTheFirstBytes) {
  EXPECT_EQ(PictureExtension(kPng), ".png");
  EXPECT_EQ(PictureExtension(kJpg), ".jpg");
  // A signature cut short is not taken for a picture of that type.
  EXPECT_EQ(PictureExtension("\x89PNG"), ".bin");
  EXPECT_EQ(PictureExtension(""), ".bin");
}

TEST(StepSummary, AMarkdownTableAppended) {
  testing::TempDir tmp;
  fs::path file = tmp.Write("summary.md", "before\n");
  // The file already holds a line, which must still be there afterwards: the summary is appended
  // and does not replace it.
  testing::ScriptedEnv scripted("/", {{"GITHUB_STEP_SUMMARY", file.string()}});
  ASSERT_TRUE(AppendStepSummary(scripted.env, sampleRequest(), "ci").has_value());
  EXPECT_EQ(contentOf(file),
            "before\n"
            "### Job request 01ARZ3NDEKTSV4RRFFQ69G5FAV of workflow ci: failed\n"
            "\n"
            "| Test | Device | Status | Duration |\n"
            "| --- | --- | --- | --- |\n"
            "| boot | x86 | passed | 1.25s |\n"
            "| a&lt;b&gt;&amp;\"c\" | arm\\|1 | failed | 2s |\n"
            "| flash | x86 | error | - |\n"
            "| later | x86 | queued | - |\n"
            "\n");
  // Without the variable the call succeeds and has nothing to write to.
  testing::ScriptedEnv without;
  EXPECT_TRUE(AppendStepSummary(without.env, sampleRequest(), "ci").has_value());
}

}  // namespace
}  // namespace orvctl::jobs
