#pragma once

#include <string>
#include <string_view>

#include "orvctl/api/records.h"

namespace orvctl::jobs {

// How many lines of a failing step's logs the summary shows.
inline constexpr std::size_t kSummaryLogLines = 50;

// The summary of `request` for standard output: a line for the request, one line per job (test
// name, device label, status, duration) in aligned columns, and for each job that failed or
// erred the stage and step it failed in, that step's error text and the last kSummaryLogLines
// lines of its logs. Every text from the service goes through ShowControls.
std::string RenderSummary(const api::JobRequest& request, std::string_view workflow_name);

}  // namespace orvctl::jobs
