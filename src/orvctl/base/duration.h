#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::base {

// A length of time as people and the service write it: a sequence of decimal numbers, each with
// an optional fraction and a unit ("ns", "us" or "µs", "ms", "s", "m", "h"), such as "90s",
// "15m", "1.5h", "0.2s" or "1h2m3.5s"; an optional sign before it, and "0" alone. This is the
// form of Go's time.ParseDuration, which writes the service's durations. Fails with
// "invalid duration <quoted text>: <what is wrong>".
Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

// `duration` in the same form, as Go writes it: "1h2m3.5s", "350ms", "0s".
std::string FormatDuration(std::chrono::nanoseconds duration);

}  // namespace orvctl::base
