/*
 * Checks RenderSummary's text exactly, blanks and line ends included. One test decodes a request
 * from JSON, so it also covers the way from the service's encoding to the shown text; the other
 * builds an empty request directly.
 */
#include "orvctl/jobs/summary.h"

#include <string>

#include <gtest/gtest.h>

#include "orvctl/api/json.h"
#include "orvctl/base/base64.h"

namespace orvctl::jobs {
namespace {

// A step's error and logs are Base64 in the JSON, while the job's own error is plain text.
std::string b64(std::string_view text) { return base::EncodeBase64(text); }

TEST(RenderSummary, AJobLineEachAndTheFailuresInDetail) {
  std::string logs;
  // Sixty lines are ten more than kSummaryLogLines, which forces the cut.
  for (int i = 1; i <= 60; ++i) logs += "line " + std::to_string(i) + "\n";
  // The jobs cover a pass timed by its start and end (1m30s), a failure with a given duration, an
  // error with control characters and an empty label, and a queued job with no test name.
  std::string json = R"({"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","status":"failed","jobs":[
      {"test":{"name":"boot"},"label":"x86-dut","status":"passed",
       "start_time":"2024-05-01T10:00:00Z","end_time":"2024-05-01T10:01:30Z"},
      {"test":{"name":"smoke test"},"label":"arm","status":"failed","duration":"45s",
       "stages":[{"name":"test","status":"failed","steps":[
         {"name":"login","status":"passed","logs":")" +
                     b64("fine\n") + R"("},
         {"name":"ping","status":"failed","error":")" +
                     b64("no route\nto host") + R"(","logs":")" + b64(logs) + R"("}]}]},
      {"test":{"name":"flash"},"label":"","status":"error","error":"DUT \u001b]0;owned\u0007 offline",
       "stages":[{"name":"pre","status":"error","steps":[{"name":"power","status":"error",
         "logs":")" + b64("\x1b[31mred\x1b[0m\r\n") +
                     R"("}]}]},
      {"label":"x86-dut","status":"queued"}]})";
  auto request = api::DecodeJson<api::JobRequest>(json);
  ASSERT_TRUE(request.has_value()) << request.error().message();
  std::string tail;
  for (int i = 11; i <= 60; ++i) tail += "line " + std::to_string(i) + "\n";
  // The nameless job is shown by its identifier, 30 characters in all, and this sets the width of
  // the first column. The escape characters must come out as visible text, while the line break
  // inside the step's error stays.
  EXPECT_EQ(RenderSummary(*request, "ci"),
            "Job request 01ARZ3NDEKTSV4RRFFQ69G5FAV of workflow ci: failed\n"
            "  boot                            x86-dut  passed  1m30s\n"
            "  smoke test                      arm      failed  45s\n"
            "  flash                           -        error   -\n"
            "  job 00000000000000000000000000  x86-dut  queued  -\n"
            "\n"
            "smoke test on arm: failed in stage test, step ping\n"
            "Error: no route\nto host\n"
            "Last 50 lines of the logs:\n" +
                tail +
                "\n"
                "flash on -: error in stage pre, step power\n"
                "Job error: DUT \\x1b]0;owned\\x07 offline\n"
                "Logs:\n"
                "\\x1b[31mred\\x1b[0m\r\n");
}

// A default request has no jobs and an identifier of zeros, so the output ends after "No jobs."
TEST(RenderSummary, ARequestWithoutJobs) {
  api::JobRequest request;
  request.status = "queued";
  EXPECT_EQ(RenderSummary(request, "ci"),
            "Job request 00000000000000000000000000 of workflow ci: queued\nNo jobs.\n");
}

}  // namespace
}  // namespace orvctl::jobs
