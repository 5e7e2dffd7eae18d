// `orvctl job`: the listing, workflow and test selection, the streamed binaries upload and the
// job request, against a fake service.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "orvctl/json/go_json.h"
#include "orvctl/json/json_value.h"
#include "tests/e2e/workflow_service.h"

namespace orvctl::testing {
namespace {

namespace fs = std::filesystem;

const std::string kWorkflow = WorkflowId(0, 0);
const std::string kTestsPath = "/v0/acme/workflow/" + kWorkflow + "/tests";
const std::string kBinariesPath = "/v0/binaries/" + kWorkflow;

std::string testId(int n) { return "01ARZ3NDEKTSV4RRFFQ69G5T0" + std::to_string(n); }

// Six tests t1..t6, where t3 is named "smoke" like t5.
std::string testsAnswer() {
  std::string tests;
  for (int n = 1; n <= 6; ++n) {
    std::string name = n == 3 || n == 5 ? "smoke" : n == 2 ? "boot" : "t" + std::to_string(n);
    if (!tests.empty()) tests += ',';
    tests += R"({"id":")" + testId(n) + R"(","name":")" + name + R"(","disabled":)" +
             (n == 6 ? "true" : "false") + "}";
  }
  return R"({"code":200,"data":[)" + tests + "]}";
}

constexpr char kTestList[] =
    "Available tests:\n  1) t1\n  2) boot\n  3) smoke\n  4) t4\n  5) smoke\n  6) t6\n"
    "Select tests. Use comma separated values or range (e.g. 1,2,3 or 1-3): ";
constexpr char kPartialQuestion[] = "Do you want to select partial tests to be run? (y/N): ";

// The length of a multipart body with a 60-digit boundary and these file parts.
std::size_t multipartLength(const std::vector<RecordedPart>& parts) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    length += (i > 0 ? 2 : 0) + 2 + 60 + 2;
    length += std::string("Content-Disposition: form-data; name=\"" + parts[i].name +
                          "\"; filename=\"" + parts[i].filename + "\"\r\n")
                  .size();
    length += std::string("Content-Type: application/octet-stream\r\n\r\n").size();
    length += parts[i].content.size();
  }
  return length + (parts.empty() ? 0 : 2) + 2 + 60 + 4;
}

class Job : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.SetProjects({{"git.example.com/fw.git", {{"nightly"}, {"off", true}}}});
    service_.fake.On("GET", kTestsPath, JsonReply(200, testsAnswer()));
    service_.fake.On("POST", kBinariesPath, JsonReply(200, R"({"code":200,"data":{}})"));
    service_.fake.On("POST", "/v0/job", JsonReply(200, R"({"code":201})"));
  }
  RunResult run(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), "job");
    return service_.Run(args, input);
  }
  // The one job request received.
  std::string jobBody() const {
    auto posts = service_.Received("POST", "/v0/job");
    EXPECT_EQ(posts.size(), 1u);
    return posts.empty() ? "" : posts[0].body;
  }
  // Member `key` of the JSON object `body`: a text as it is, any other value as compact JSON;
  // "(none)" when `body` is no object or has no such member.
  static std::string member(const std::string& body, std::string_view key) {
    auto parsed = json::ParseJson(body, json::KeyOrder::kText);
    const json::JsonValue* value = parsed ? parsed->Find(key) : nullptr;
    if (value == nullptr) return "(none)";
    return value->is_string() ? value->string() : json::WriteGoJson(*value);
  }

  WorkflowService service_;
};

TEST_F(Job, UploadsLocalBinariesAndPostsTheJob) {
  fs::path a = service_.home.Write("build/coreboot.rom", std::string("ROM\0\x1b[2J", 8));
  fs::path b = service_.home.Write("data.tar.gz", "");
  fs::path old = service_.home.Write("old.rom", "old");
  service_.fake.On(
      "POST", kBinariesPath,
      JsonReply(200, R"({"code":200,"data":{"Binary":"store://1","Data":"store://2"}})"));
  auto r = run({"-w", "nightly", "Zeta=https://example.invalid/fw.rom", "Binary=" + old.string(),
                "Data=" + b.string(), "Binary=" + a.string(), "Odd=s3://bucket/x=y;z"},
               "\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Binaries to use:\n  Binary: " + a.string() + "\n  Data: " + b.string() +
                       "\n  Odd: s3://bucket/x=y;z\n  Zeta: https://example.invalid/fw.rom\n\n"
                       "Selected workflow: nightly\n" +
                       kPartialQuestion +
                       "Selected all tests\nUploading binaries. This may take a while...\n"
                       "Successfully started\n");

  auto uploads = service_.Received("POST", kBinariesPath);
  ASSERT_EQ(uploads.size(), 1u);
  const auto& upload = uploads[0];
  EXPECT_EQ(upload.Header("Authorization"), "api-token");
  EXPECT_EQ(upload.Header("Cookie"), std::nullopt);
  EXPECT_EQ(upload.Header("Transfer-Encoding"), std::nullopt);
  ASSERT_EQ(upload.parts.size(), 2u);
  EXPECT_EQ(upload.parts[0].name, "Binary");
  EXPECT_EQ(upload.parts[0].filename, "coreboot.rom");
  EXPECT_EQ(upload.parts[0].content_type, "application/octet-stream");
  EXPECT_EQ(upload.parts[0].content, std::string("ROM\0\x1b[2J", 8));
  EXPECT_EQ(upload.parts[1].name, "Data");
  EXPECT_EQ(upload.parts[1].filename, "data.tar.gz");
  EXPECT_EQ(upload.parts[1].content, "");
  EXPECT_EQ(upload.Header("Content-Length"), std::to_string(multipartLength(upload.parts)));

  // Key order of the body follows the record; the service's URIs replace the local paths.
  auto posts = service_.Received("POST", "/v0/job");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body,
            R"({"workflow_id":")" + kWorkflow +
                R"(","binaries":{"Binary":"store://1","Data":"store://2",)"
                R"("Odd":"s3://bucket/x=y;z","Zeta":"https://example.invalid/fw.rom"},)"
                R"("info":{"meta":{"Trigger":"CLI"}},"test_ids":"",)"
                R"("credentials":null})");
  EXPECT_EQ(posts[0].Header("Authorization"), "api-token");
  EXPECT_TRUE(service_.fake.unexpected().empty());
}

TEST_F(Job, NoBinariesStillSendsTheUpload) {
  auto r = run({"-w", "nightly"}, "n\n");
  EXPECT_EQ(r.out, std::string("\nSelected workflow: nightly\n") + kPartialQuestion +
                       "Selected all tests\nSuccessfully started\n");
  auto uploads = service_.Received("POST", kBinariesPath);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].parts.empty());
  EXPECT_EQ(uploads[0].Header("Content-Length"), "66");
  EXPECT_EQ(member(jobBody(), "binaries"), "{}");
}

TEST_F(Job, DisabledWorkflowStopsBeforeTheTests) {
  auto r = run({"-w", "off", "Binary=https://example.invalid/x"}, "");
  EXPECT_EQ(r.out,
            "Binaries to use:\n  Binary: https://example.invalid/x\n\n"
            "workflow off is disabled\n");
  EXPECT_TRUE(service_.Received("GET", kTestsPath).empty());
  EXPECT_TRUE(service_.Received("POST", kBinariesPath).empty());
}

TEST_F(Job, TestsNamedOnTheCommandLine) {
  auto r = run({"-w", "nightly", "-t", "smoke", "-t", "boot", "-t", "smoke"}, "");
  EXPECT_EQ(r.out,
            "\nSelected workflow: nightly\nSelected tests:\n 1. smoke\n 2. smoke\n 3. boot\n"
            " 4. smoke\n 5. smoke\nSuccessfully started\n");
  EXPECT_EQ(member(jobBody(), "test_ids"),
            testId(3) + "," + testId(5) + "," + testId(2) + "," + testId(3) + "," + testId(5));

  auto missing = run({"-w", "nightly", "-t", "boot", "-t", "Smoke"}, "");
  EXPECT_EQ(missing.out, "\nSelected workflow: nightly\ntest Smoke not found\n");
  EXPECT_EQ(service_.Received("POST", "/v0/job").size(), 1u);
}

TEST_F(Job, TestDialogue) {
  struct Case {
    std::string input;
    std::string outcome;  // what follows the questions
    std::optional<std::string> test_ids;
  } cases[] = {
      {"N\n", "Selected all tests\n", ""},
      {"yes\n", "Selected all tests\n", ""},
      {"\n", "Selected all tests\n", ""},
      {"", "Selected all tests\n", ""},
      {"Y\n1-3\n", "Selected tests:\n 1. t1\n 2. boot\n 3. smoke\n",
       testId(1) + "," + testId(2) + "," + testId(3)},
      {"y extra\n\n  2,2,6 trailing\n", "Selected tests:\n 1. boot\n 2. boot\n 3. t6\n",
       testId(2) + "," + testId(2) + "," + testId(6)},
      {"y\n4-2\n", "Selected all tests\n", ""},
      {"y\n0-3\n", "invalid range: out of bounds\n", std::nullopt},
      {"y\n2-7\n", "invalid range: out of bounds\n", std::nullopt},
      {"y\n1-2-3\n", "invalid range: expected a range, e.g. 1-3\n", std::nullopt},
      {"y\n7\n", "invalid index 7: out of bounds\n", std::nullopt},
      {"y\n1,\n", "failed to parse input  as number\n", std::nullopt},
      {"y\n-1\n", "failed to parse input  as number\n", std::nullopt},
      {"y\n1,3-4\n", "failed to parse input 1,3 as number\n", std::nullopt},
      // Standard input is not a terminal: its end names the flag that gives the tests.
      {"y\n\n",
       "failed to read input: no answer to \"Select tests\": standard input has ended; name the "
       "tests with -t\n",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto before = service_.Received("POST", "/v0/job").size();
    auto r = run({"-w", "nightly"}, c.input);
    bool dialogue =
        c.input.starts_with("y\n") || c.input.starts_with("Y\n") || c.input.starts_with("y ");
    std::string expected = std::string("\nSelected workflow: nightly\n") + kPartialQuestion +
                           (dialogue ? kTestList : "") + c.outcome;
    if (c.test_ids) expected += "Successfully started\n";
    EXPECT_EQ(r.out, expected);
    auto posts = service_.Received("POST", "/v0/job");
    if (c.test_ids) {
      ASSERT_EQ(posts.size(), before + 1);
      EXPECT_EQ(member(posts.back().body, "test_ids"), *c.test_ids);
    } else {
      EXPECT_EQ(posts.size(), before);
    }
  }
}

TEST_F(Job, FailedAnswers) {
  struct Case {
    const char* name;
    Reply upload, job;
    std::string error;
    int status = 1;
  } cases[] = {
      {"upload 404", JsonReply(404, "{}"), JsonReply(200, R"({"code":201})"),
       "failed to post job request: failed to copy local file to Orvane: failed to do request: "
       "target not found 404"},
      {"upload answer not JSON", JsonReply(200, "<html>"), JsonReply(200, R"({"code":201})"),
       "failed to post job request: failed to copy local file to Orvane: "},
      // Without its binaries the job would run on nothing.
      {"upload 500", JsonReply(500, R"({"code":500,"error":"disk full"})"),
       JsonReply(200, R"({"code":201})"),
       "failed to post job request: failed to copy local file to Orvane: internal server error: "
       "disk full"},
      {"upload code 401", JsonReply(200, R"({"code":401})"), JsonReply(200, R"({"code":201})"),
       "failed to post job request: failed to copy local file to Orvane: please authorize "
       "yourself with your credentials",
       4},
      {"job code 200", JsonReply(200, R"({"code":200,"data":{}})"),
       JsonReply(200, R"({"code":200})"), "failed to post job request: "},
      {"job code 400", JsonReply(200, R"({"code":200,"data":{}})"),
       JsonReply(200, R"({"code":400,"error":"no DUT"})"),
       "failed to post job request: bad request: no DUT"},
      {"job 403", JsonReply(200, R"({"code":200,"data":{}})"), JsonReply(403, "{}"),
       "failed to post job request: failed to do request: orvane is in maintenance mode, you can "
       "only do read only requests"},
  };
  fs::path rom = service_.home.Write("fw.rom", "ROM");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.fake.On("POST", kBinariesPath, c.upload);
    service_.fake.On("POST", "/v0/job", c.job);
    auto r = run({"-w", "nightly", "Binary=" + rom.string()}, "\n");
    std::string head = "Binaries to use:\n  Binary: " + rom.string() +
                       "\n\nSelected workflow: nightly\n" + kPartialQuestion +
                       "Selected all tests\nUploading binaries. This may take a while...\n";
    EXPECT_TRUE(r.out.starts_with(head + c.error)) << r.out;
    EXPECT_EQ(r.exit_code, c.status);
  }
  // The job is never posted after a failed upload.
  EXPECT_EQ(service_.Received("POST", "/v0/job").size(), 3u);
}

// A value is a location for the service only with a URI scheme; anything else must be a file to
// upload. A mistyped path fails the command before anything is asked, uploaded or started.
TEST_F(Job, BadBinaryPathsFailBeforeAnythingIsSent) {
  fs::create_directories(service_.home.path() / "dir");
  fs::path fifo = service_.home.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::path file = service_.home.Write("file.rom", "x");
  struct Case {
    std::string value, error;
  } cases[] = {
      {"./buidl/coreboot.rom", "open ./buidl/coreboot.rom: no such file or directory"},
      {"example.com/fw.rom", "open example.com/fw.rom: no such file or directory"},
      {(service_.home.path() / "dir").string(),
       "read " + (service_.home.path() / "dir").string() + ": is a directory"},
      {fifo.string(), "open " + fifo.string() + ": not a regular file"},
      {file.string() + "/below", "open " + file.string() + "/below: not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto r = run({"-w", "nightly", "Binary=" + c.value}, "\n");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "binary Binary=\"" + c.value + "\": " + c.error +
                         " (a location for the service to fetch must be a URI, scheme://...)\n");
  }
  for (const auto& request : service_.fake.requests()) {
    EXPECT_EQ(request.path, "/session");
  }
}

TEST_F(Job, VerboseDumpNamesFilesWithoutTheirBytes) {
  fs::path rom = service_.home.Write("fw.rom", "RAW-BYTES\x1b[2J");
  auto r = run({"-v", "-w", "nightly", "Binary=" + rom.string()}, "\n");
  EXPECT_EQ(r.out.find("RAW-BYTES"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("api-token"), std::string::npos) << r.out;
  auto upload = r.out.find("POST /v0/binaries/" + kWorkflow + " HTTP/1.1\r\n");
  ASSERT_NE(upload, std::string::npos) << r.out;
  std::string dump = r.out.substr(upload);
  EXPECT_NE(dump.find("Content-Length: "), std::string::npos);
  EXPECT_NE(dump.find("Content-Disposition: form-data; name=\"Binary\"; filename=\"fw.rom\"\r\n"
                      "Content-Type: application/octet-stream\r\n\r\n"
                      "<file \"fw.rom\", 13 bytes>\r\n--"),
            std::string::npos)
      << dump;
  EXPECT_NE(r.out.find("Successfully started\n"), std::string::npos);
}

}  // namespace
}  // namespace orvctl::testing
