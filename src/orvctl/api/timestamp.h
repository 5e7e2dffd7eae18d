#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::api {

// A point in time as the service sends it: an instant with nanoseconds and the UTC offset its
// text carried. The default value is the zero time, the first instant of year 1 in UTC.
struct Time {
  // Seconds of year 1, January 1, 00:00:00 UTC before the Unix epoch.
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;

  std::int64_t unix_seconds = kZeroUnixSeconds;
  std::int32_t nanos = 0;           // 0 to 999999999
  std::int32_t offset_seconds = 0;  // east of UTC

  // True for the zero time.
  bool IsZero() const { return unix_seconds == kZeroUnixSeconds && nanos == 0; }
  // The instant of a system clock reading, in UTC.
  static Time FromSystem(std::chrono::system_clock::time_point at);

  friend bool operator==(const Time&, const Time&) = default;
};

// RFC 3339 text: fractional seconds only when not zero, "Z" for UTC ("0001-01-01T00:00:00Z" for
// the zero time). Fails for a year outside 0 to 9999, which the text form cannot hold.
Result<std::string> FormatRFC3339(const Time& time);

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)". Fails with
// "parsing time \"<text>\": ..." naming what is wrong.
Result<Time> ParseRFC3339(std::string_view text);

}  // namespace orvctl::api
