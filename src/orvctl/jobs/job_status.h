#pragma once

#include <string_view>

#include "orvctl/api/records.h"

namespace orvctl::jobs {

// What a status word of the service means. The service leaves its words open, so they are sorted
// by a fixed table, compared without regard to ASCII case and surrounding blanks:
//   waiting  queued, pending, scheduled, waiting, created
//   running  running, started, in_progress, in progress
//   passed   passed, pass, success, succeeded, successful
//   failed   failed, fail, failure
//   error    error, errored, canceled, cancelled, aborted, timeout, timed_out, incomplete
//   unknown  any other word, and the empty text
enum class StatusClass { kWaiting, kRunning, kPassed, kFailed, kError, kUnknown };

// The table, class by class in the order above; the README and the man page show it.
struct StatusWord {
  std::string_view word;
  StatusClass status;
};
inline constexpr StatusWord kStatusWords[] = {
    {"queued", StatusClass::kWaiting},      {"pending", StatusClass::kWaiting},
    {"scheduled", StatusClass::kWaiting},   {"waiting", StatusClass::kWaiting},
    {"created", StatusClass::kWaiting},     {"running", StatusClass::kRunning},
    {"started", StatusClass::kRunning},     {"in_progress", StatusClass::kRunning},
    {"in progress", StatusClass::kRunning}, {"passed", StatusClass::kPassed},
    {"pass", StatusClass::kPassed},         {"success", StatusClass::kPassed},
    {"succeeded", StatusClass::kPassed},    {"successful", StatusClass::kPassed},
    {"failed", StatusClass::kFailed},       {"fail", StatusClass::kFailed},
    {"failure", StatusClass::kFailed},      {"error", StatusClass::kError},
    {"errored", StatusClass::kError},       {"canceled", StatusClass::kError},
    {"cancelled", StatusClass::kError},     {"aborted", StatusClass::kError},
    {"timeout", StatusClass::kError},       {"timed_out", StatusClass::kError},
    {"incomplete", StatusClass::kError},
};

StatusClass ClassifyStatus(std::string_view word);

// "waiting", "running", "passed", "failed", "error" or "unknown".
std::string_view StatusClassName(StatusClass status);

// Whether a class ends a job or request: passed, failed or error.
bool IsFinal(StatusClass status);

// Whether `job` has ended: its status is final, or it carries an end time.
bool JobFinished(const api::Job& job);

// Whether `request` has finished: its own status is final, or it has at least one job and every
// job has ended.
bool RequestFinished(const api::JobRequest& request);

// What the lab found.
enum class LabResult { kPassed, kFailed, kUnknown };

// The result of `request`: failed when its status or any job's is failed or error; else passed
// when it has jobs and every one passed, or has none and its own status is passed; else unknown.
// An unknown word is never taken for a pass.
LabResult ResultOf(const api::JobRequest& request);

}  // namespace orvctl::jobs
