/*
 * Sorts the lab's free-form status words into classes and derives from them whether a job or a
 * whole request has ended and how it came out. Both questions go through ClassifyStatus, so a word
 * added to the table changes both answers. They are answered apart: a request can count as failed
 * while jobs still run, or be finished with an unknown result.
 */
#include "orvctl/jobs/job_status.h"

#include <string>

#include "orvctl/base/strings.h"

namespace orvctl::jobs {

StatusClass ClassifyStatus(std::string_view word) {
  std::string lower = base::ToLower(base::TrimSpace(word));
  for (const auto& entry : kStatusWords) {
    if (entry.word == lower) return entry.status;
  }
  return StatusClass::kUnknown;
}

std::string_view StatusClassName(StatusClass status) {
  switch (status) {
    case StatusClass::kWaiting:
      return "waiting";
    case StatusClass::kRunning:
      return "running";
    case StatusClass::kPassed:
      return "passed";
    case StatusClass::kFailed:
      return "failed";
    case StatusClass::kError:
      return "error";
    case StatusClass::kUnknown:
      return "unknown";
  }
  return "unknown";
}

bool IsFinal(StatusClass status) {
  return status == StatusClass::kPassed || status == StatusClass::kFailed ||
         status == StatusClass::kError;
}

bool JobFinished(const api::Job& job) {
  return IsFinal(ClassifyStatus(job.status)) || !job.end_time.IsZero();
}

bool RequestFinished(const api::JobRequest& request) {
  if (IsFinal(ClassifyStatus(request.status))) return true;
  // An absent or empty job list must stop here, or the loop would run zero times and call the
  // request finished.
  if (!request.jobs || request.jobs->empty()) return false;
  for (const auto& job : *request.jobs) {
    if (!JobFinished(job)) return false;
  }
  return true;
}

LabResult ResultOf(const api::JobRequest& request) {
  auto failing = [](StatusClass status) {
    return status == StatusClass::kFailed || status == StatusClass::kError;
  };
  StatusClass own = ClassifyStatus(request.status);
  bool has_jobs = request.jobs && !request.jobs->empty();
  bool all_passed = true;
  if (failing(own)) return LabResult::kFailed;
  if (has_jobs) {
    for (const auto& job : *request.jobs) {
      StatusClass status = ClassifyStatus(job.status);
      if (failing(status)) return LabResult::kFailed;
      // The loop goes on after a job that has not passed, since a later failed or erred one must
      // still turn unknown into failed.
      all_passed &= status == StatusClass::kPassed;
    }
    return all_passed ? LabResult::kPassed : LabResult::kUnknown;
  }
  return own == StatusClass::kPassed ? LabResult::kPassed : LabResult::kUnknown;
}

}  // namespace orvctl::jobs
