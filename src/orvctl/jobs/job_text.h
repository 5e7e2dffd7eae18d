#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/api/records.h"

namespace orvctl::jobs {

// How the lab's records read to people. Every text from the service comes out through
// ShowControls.

// A status word as sent, or "-" for an empty one.
std::string ShownStatus(std::string_view word);
// The job's test name, or "job <id>" when the record names no test.
std::string JobName(const api::Job& job);
// The label of the device the job ran on, or "-".
std::string ShownLabel(const api::Job& job);

// How long the job ran: from its start to its end when the record has both, else its
// "duration" text read as a duration; nullopt when neither tells.
std::optional<std::chrono::nanoseconds> JobDuration(const api::Job& job);
// JobDuration as text ("1m30s"), the service's own text when it cannot be read, or "-".
std::string ShownDuration(const api::Job& job);

// Where a failed or erred job failed.
struct FailingStep {
  const api::Stage* stage = nullptr;
  const api::Step* step = nullptr;  // nullptr when only the stage is known
};

// The first step whose status is failed or error; else the first step with an error text; else
// the last step of the first stage whose status is failed or error. Both null when none of these
// exists.
FailingStep FindFailingStep(const api::Job& job);

// The last `count` lines of `text` (a final line end does not start another line), and whether
// lines were left out before them.
struct Tail {
  std::string_view lines;
  bool cut = false;
};
Tail LastLines(std::string_view text, std::size_t count);

}  // namespace orvctl::jobs
