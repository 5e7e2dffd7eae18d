/*
 * Turns job records into the short texts people read, with "-" where a record says nothing, finds
 * the step to blame for a failure and takes the last lines of a text. Failure is judged through
 * ClassifyStatus. FindFailingStep and LastLines copy nothing: their results point into the job or
 * text passed in, which must outlive them.
 */
#include "orvctl/jobs/job_text.h"

#include <fmt/core.h>

#include "orvctl/base/duration.h"
#include "orvctl/base/strings.h"
#include "orvctl/jobs/job_status.h"

namespace orvctl::jobs {

namespace {

bool failing(std::string_view status) {
  StatusClass c = ClassifyStatus(status);
  return c == StatusClass::kFailed || c == StatusClass::kError;
}

std::chrono::nanoseconds since(const api::Time& start, const api::Time& end) {
  return std::chrono::seconds(end.unix_seconds - start.unix_seconds) +
         std::chrono::nanoseconds(end.nanos - start.nanos);
}

}  // namespace

std::string ShownStatus(std::string_view word) {
  if (base::TrimSpace(word).empty()) return "-";
  return base::ShowControls(word);
}

std::string JobName(const api::Job& job) {
  if (job.test && !job.test->name.empty()) return base::ShowControls(job.test->name);
  return fmt::format("job {}", job.id.String());
}

std::string ShownLabel(const api::Job& job) {
  return job.label.empty() ? "-" : base::ShowControls(job.label);
}

std::optional<std::chrono::nanoseconds> JobDuration(const api::Job& job) {
  if (!job.start_time.IsZero() && !job.end_time.IsZero()) {
    auto ran = since(job.start_time, job.end_time);
    // An end before the start is not believed; the record's own duration text is tried instead.
    if (ran >= std::chrono::nanoseconds(0)) return ran;
  }
  if (auto parsed = base::ParseDuration(base::TrimSpace(job.duration)); parsed) return *parsed;
  return std::nullopt;
}

std::string ShownDuration(const api::Job& job) {
  if (auto ran = JobDuration(job)) return base::FormatDuration(*ran);
  if (!base::TrimSpace(job.duration).empty()) return base::ShowControls(job.duration);
  return "-";
}

FailingStep FindFailingStep(const api::Job& job) {
  if (!job.stages) return {};
  for (const auto& stage : *job.stages) {
    if (!stage.steps) continue;
    for (const auto& step : *stage.steps) {
      if (failing(step.status)) return {&stage, &step};
    }
  }
  // Reached only when no step in any stage has a failing status, so an error text on a passed step
  // cannot hide a later step that failed.
  for (const auto& stage : *job.stages) {
    if (!stage.steps) continue;
    for (const auto& step : *stage.steps) {
      if (!step.error.empty()) return {&stage, &step};
    }
  }
  for (const auto& stage : *job.stages) {
    if (!failing(stage.status)) continue;
    if (stage.steps && !stage.steps->empty()) return {&stage, &stage.steps->back()};
    return {&stage, nullptr};
  }
  return {};
}

Tail LastLines(std::string_view text, std::size_t count) {
  std::string_view body = text;
  if (body.ends_with('\n')) body.remove_suffix(1);
  // The loop below could never match a count of zero and would return the whole text.
  if (count == 0) return {text.substr(text.size()), !text.empty()};
  std::size_t end = body.size();
  for (std::size_t found = 0; end > 0;) {
    // Starting at end - 1 skips the newline found last. For "a\nb\nc\n" and a count of 2 it finds
    // index 3, then 1, and returns the text from index 2, "b\nc\n". The loop's end > 0 keeps end -
    // 1 from wrapping around.
    std::size_t newline = body.rfind('\n', end - 1);
    if (newline == std::string_view::npos) break;
    if (++found == count) return {text.substr(newline + 1), true};
    end = newline;
  }
  return {text, false};
}

}  // namespace orvctl::jobs
