/*
 * Pins down how status words are classed, and how a request's own status and those of its jobs
 * combine into finished and result. Both tests walk a table of cases, with SCOPED_TRACE naming the
 * row that fails. The second builds its requests in memory with the job helper.
 */
#include "orvctl/jobs/job_status.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvctl::jobs {
namespace {

// The unknown rows mark the limits of the matching: blanks are trimmed only at the ends, so "in
// progress" with two inner spaces matches nothing, and whole words are compared, so "passed!" is
// not a pass.
TEST(ClassifyStatus, TheTableWithoutCaseAndBlanks) {
  struct Case {
    std::string_view word;
    StatusClass want;
  } cases[] = {
      {"queued", StatusClass::kWaiting},
      {" Pending\t", StatusClass::kWaiting},
      {"CREATED", StatusClass::kWaiting},
      {"in progress", StatusClass::kRunning},
      {"In_Progress", StatusClass::kRunning},
      {"started", StatusClass::kRunning},
      {"Success", StatusClass::kPassed},
      {"successful", StatusClass::kPassed},
      {"pass", StatusClass::kPassed},
      {"FAILURE", StatusClass::kFailed},
      {"fail", StatusClass::kFailed},
      {"cancelled", StatusClass::kError},
      {"timed_out", StatusClass::kError},
      {"incomplete", StatusClass::kError},
      {"", StatusClass::kUnknown},
      {"   ", StatusClass::kUnknown},
      {"done", StatusClass::kUnknown},
      {"passed!", StatusClass::kUnknown},
      {"in  progress", StatusClass::kUnknown},
      {"pa ssed", StatusClass::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ClassifyStatus(c.word), c.want);
  }
}

// `ended` sets an end time, which makes JobFinished true whatever the word says; without it only
// the status can end the job.
api::Job job(std::string status, bool ended = false) {
  api::Job j;
  j.status = std::move(status);
  if (ended) j.end_time.unix_seconds = 1700000000;
  return j;
}

// The rows keep finished and result apart. A failed job beside a queued one gives kFailed though
// the request is unfinished. A request that says passed over a job that says mystery is finished
// by its own word, yet kUnknown, because a passing request does not speak for its jobs.
TEST(RequestFinishedAndResultOf, FollowTheRequestAndItsJobs) {
  struct Case {
    std::string name;
    std::string status;
    std::optional<std::vector<api::Job>> jobs;
    bool finished;
    LabResult result;
  } cases[] = {
      {"queued, no jobs yet", "queued", std::nullopt, false, LabResult::kUnknown},
      {"running with one job left", "running", std::vector{job("passed"), job("running")}, false,
       LabResult::kUnknown},
      {"a failed job decides before the end", "running", std::vector{job("failed"), job("queued")},
       false, LabResult::kFailed},
      {"every job final", "running", std::vector{job("passed"), job("Success ")}, true,
       LabResult::kPassed},
      {"one job erred", "running", std::vector{job("passed"), job("aborted")}, true,
       LabResult::kFailed},
      {"an unknown word that has ended", "running", std::vector{job("passed"), job("done", true)},
       true, LabResult::kUnknown},
      {"an unknown word still going", "running", std::vector{job("weird")}, false,
       LabResult::kUnknown},
      {"the request says passed, no jobs", "passed", std::vector<api::Job>{}, true,
       LabResult::kPassed},
      {"the request says passed, a job unknown", "passed", std::vector{job("mystery")}, true,
       LabResult::kUnknown},
      {"the request failed, its jobs passed", "failed", std::vector{job("passed")}, true,
       LabResult::kFailed},
      {"the request erred without jobs", "canceled", std::nullopt, true, LabResult::kFailed},
      {"an unknown request word without jobs", "finished", std::nullopt, false,
       LabResult::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api::JobRequest request;
    request.status = c.status;
    request.jobs = c.jobs;
    EXPECT_EQ(RequestFinished(request), c.finished);
    EXPECT_EQ(ResultOf(request), c.result);
  }
}

}  // namespace
}  // namespace orvctl::jobs
