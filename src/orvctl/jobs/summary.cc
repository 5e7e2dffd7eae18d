/*
 * Turns a decoded job request into the text shown to the user, without doing any output itself.
 * RenderSummary goes over the jobs twice to fill the table, once to build the cells and measure
 * the columns and once to print them, then a last time to append failureDetails for the jobs that
 * failed or erred. Widths are measured in code points both when columns are sized and when cells
 * are padded, and the two must stay in step for the columns to line up.
 */
#include "orvctl/jobs/summary.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/base/utf8.h"
#include "orvctl/jobs/job_status.h"
#include "orvctl/jobs/job_text.h"

namespace orvctl::jobs {

namespace {

// `text` padded with blanks to `width` columns, counting a code point as one.
std::string padded(const std::string& text, std::size_t width) {
  std::size_t shown = base::Utf8CodePoints(text);
  // The comparison also keeps the unsigned subtraction from wrapping round: a text wider than the
  // column is returned whole.
  return shown >= width ? text : text + std::string(width - shown, ' ');
}

// `text` with a line end, unless it is empty or has one.
std::string asLines(std::string text) {
  if (!text.empty() && !text.ends_with('\n')) text += '\n';
  return text;
}

// Starts with an empty line to set the job apart. The headline depends on how far FindFailingStep
// got: no stage, a stage without a step, or both.
std::string failureDetails(const api::Job& job) {
  std::string out = "\n";
  FailingStep failing = FindFailingStep(job);
  if (failing.stage == nullptr) {
    out += fmt::format("{} on {}: {}, no failing step recorded\n", JobName(job), ShownLabel(job),
                       ShownStatus(job.status));
  } else if (failing.step == nullptr) {
    out +=
        fmt::format("{} on {}: {} in stage {}, no step recorded\n", JobName(job), ShownLabel(job),
                    ShownStatus(job.status), base::ShowControls(failing.stage->name));
  } else {
    out += fmt::format("{} on {}: {} in stage {}, step {}\n", JobName(job), ShownLabel(job),
                       ShownStatus(job.status), base::ShowControls(failing.stage->name),
                       base::ShowControls(failing.step->name));
  }
  // The job's own error tells why it could not run at all.
  if (!job.error.empty()) out += asLines("Job error: " + base::ShowControls(job.error));
  // Without a step there is no step error or log to show, so the details end with the headline and
  // the job's own error.
  if (failing.step == nullptr) return out;
  const api::Step& step = *failing.step;
  if (!step.error.empty()) out += asLines("Error: " + base::ShowControls(*step.error.value));
  std::string_view logs = step.logs.value ? std::string_view(*step.logs.value) : "";
  if (logs.empty()) {
    out += "No logs recorded.\n";
    return out;
  }
  Tail tail = LastLines(logs, kSummaryLogLines);
  out += tail.cut ? fmt::format("Last {} lines of the logs:\n", kSummaryLogLines)
                  : std::string("Logs:\n");
  out += asLines(base::ShowControls(tail.lines));
  return out;
}

}  // namespace

std::string RenderSummary(const api::JobRequest& request, std::string_view workflow_name) {
  std::string out = fmt::format("Job request {} of workflow {}: {}\n", request.id.String(),
                                base::ShowControls(workflow_name), ShownStatus(request.status));
  if (!request.jobs || request.jobs->empty()) return out + "No jobs.\n";
  std::vector<std::array<std::string, 4>> rows;
  std::array<std::size_t, 4> widths{};
  for (const auto& job : *request.jobs) {
    rows.push_back({JobName(job), ShownLabel(job), ShownStatus(job.status), ShownDuration(job)});
    for (std::size_t i = 0; i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], base::Utf8CodePoints(rows.back()[i]));
    }
  }
  // The last column is not padded, so rows get no trailing blanks. If the longest name has 30 code
  // points, "boot" gets 26 blanks before the two that separate the columns.
  for (const auto& row : rows) {
    out += fmt::format("  {}  {}  {}  {}\n", padded(row[0], widths[0]), padded(row[1], widths[1]),
                       padded(row[2], widths[2]), row[3]);
  }
  for (const auto& job : *request.jobs) {
    StatusClass status = ClassifyStatus(job.status);
    if (status == StatusClass::kFailed || status == StatusClass::kError) out += failureDetails(job);
  }
  return out;
}

}  // namespace orvctl::jobs
