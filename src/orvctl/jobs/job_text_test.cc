/*
 * Checks the tail of a text, the choice of the failing step and the shown duration, each by a
 * table of cases. Jobs are written as JSON and decoded by api::DecodeJson, so absent fields reach
 * the code the way a decoded record leaves them.
 */
#include "orvctl/jobs/job_text.h"

#include <string>

#include <gtest/gtest.h>

#include "orvctl/api/json.h"

namespace orvctl::jobs {
namespace {

// A final newline closes the last line and stays in the result. For "\n\n\n" and a count of 1 it
// is set aside, the search stops at index 1, and the text from index 2, one empty line, is left.
TEST(LastLines, CountsFromTheEnd) {
  struct Case {
    std::string_view text;
    std::size_t count;
    std::string_view lines;
    bool cut;
  } cases[] = {
      {"a\nb\nc\n", 2, "b\nc\n", true},
      {"a\nb\nc", 2, "b\nc", true},
      {"a\nb\nc\n", 3, "a\nb\nc\n", false},
      {"a\nb\nc\n", 9, "a\nb\nc\n", false},
      {"\n\n\n", 1, "\n", true},
      {"one line", 1, "one line", false},
      {"", 5, "", false},
      {"a\r\nb\r\n", 1, "b\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Tail tail = LastLines(c.text, c.count);
    EXPECT_EQ(tail.lines, c.lines);
    EXPECT_EQ(tail.cut, c.cut);
  }
}

// A text that does not decode fails the test with the decoder's message; the empty job returned
// then lets the remaining rows run.
api::Job decodeJob(std::string_view json) {
  auto job = api::DecodeJson<api::Job>(json);
  EXPECT_TRUE(job.has_value()) << job.error().message();
  return job.value_or(api::Job{});
}

// In the first row a passed step with an error text comes before the one with TIMEOUT, which still
// wins.
TEST(FindFailingStep, FailedStepThenErrorTextThenFailedStage) {
  struct Case {
    std::string name;
    std::string job;
    std::string stage, step;  // "" for none
  } cases[] = {
      {"the first failed or erred step",
       R"({"stages":[{"name":"pre","steps":[{"name":"flash","status":"passed","error":"d2Fybg=="}]},
                     {"name":"test","steps":[{"name":"boot","status":"passed"},
                                             {"name":"login","status":"TIMEOUT"},
                                             {"name":"ping","status":"failed"}]}]})",
       "test", "login"},
      {"else the first step with an error text",
       R"({"stages":[{"name":"test","steps":[{"name":"boot","status":"?"},
                                             {"name":"ping","status":"?","error":"bm8gcm91dGU="}]}]})",
       "test", "ping"},
      {"else the last step of a failed stage",
       R"({"stages":[{"name":"pre","status":"passed","steps":[{"name":"a"}]},
                     {"name":"test","status":"failed","steps":[{"name":"b"},{"name":"c"}]}]})",
       "test", "c"},
      {"a failed stage without steps", R"({"stages":[{"name":"setup","status":"error"}]})", "setup",
       ""},
      {"nothing recorded", R"({"status":"failed"})", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The job is kept in a variable because FailingStep points into it; a temporary would be gone
    // before the names are compared.
    api::Job job = decodeJob(c.job);
    FailingStep failing = FindFailingStep(job);
    EXPECT_EQ(failing.stage ? failing.stage->name : "", c.stage);
    EXPECT_EQ(failing.step ? failing.step->name : "", c.step);
  }
}

TEST(ShownDuration, FromTheTimesElseTheText) {
  struct Case {
    std::string job;
    std::string_view shown;
  } cases[] = {
      {R"({"start_time":"2024-05-01T10:00:00Z","end_time":"2024-05-01T10:01:30.5Z","duration":"9s"})",
       "1m30.5s"},
      {R"({"start_time":"2024-05-01T10:00:00Z","duration":"2m3s"})", "2m3s"},
      {R"({"duration":"about a minute"})", "about a minute"},
      {R"({"duration":"\u001b[2J"})", "\\x1b[2J"},
      {R"({})", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    EXPECT_EQ(ShownDuration(decodeJob(c.job)), c.shown);
  }
}

}  // namespace
}  // namespace orvctl::jobs
