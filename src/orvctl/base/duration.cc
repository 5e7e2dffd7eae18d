/*
 * Converts between duration text and a count of nanoseconds. ParseDuration consumes one number and
 * its unit per pass, looks the unit up in unitNanos and adds the product to a running total,
 * checked against the signed 64-bit range before it grows. FormatDuration goes the other way,
 * splitting the count into units and leaving the fractional part to fractionText. Both work on
 * unsigned magnitudes and treat the sign apart, which lets them cover the most negative value as
 * well.
 */
#include "orvctl/base/duration.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/core.h>

#include "orvctl/base/strings.h"

namespace orvctl::base {

namespace {

constexpr std::uint64_t kNanosecond = 1;
constexpr std::uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;

// Names match exactly, in lower case; nullopt lets the caller quote the unknown unit in its error.
std::optional<std::uint64_t> unitNanos(std::string_view unit) {
  if (unit == "ns") return kNanosecond;
  // "µs" with the micro sign (U+00B5) or the Greek letter mu (U+03BC), as Go reads both.
  if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") return kMicrosecond;
  if (unit == "ms") return kMillisecond;
  if (unit == "s") return kSecond;
  if (unit == "m") return kMinute;
  if (unit == "h") return kHour;
  return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Written here: the C++ library reads no durations, and this is the form the flags take and the
// service writes.
Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Only a single zero may go without a unit, and since the sign is already gone "-0" and "+0"
  // pass too; "00" does not.
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) {
    return Fail(
        fmt::format("invalid duration {}: expected a number with a unit, such as 90s, 15m or 1.5h",
                    Quote(text)));
  }
  // The largest magnitude, one more for a negative duration.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t total = 0;
  // Units may come in any order and repeat, their values simply add up: "1m1m" is two minutes.
  while (!s.empty()) {
    if (!isDigit(s.front()) && s.front() != '.') {
      return Fail(fmt::format(
          "invalid duration {}: expected a number with a unit, such as 90s, 15m or 1.5h",
          Quote(text)));
    }
    // The integer part, then the fraction: its digits as an integer and its scale, the digits
    // beyond what 64 bits hold dropped.
    std::uint64_t whole = 0;
    bool overflow = false;
    std::size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      auto digit = static_cast<std::uint64_t>(s[i] - '0');
      // Tests before multiplying, because `whole` may wrap afterwards. The flag stays set, so a
      // wrapped value that looks small is still refused below.
      if (whole > (limit - digit) / 10) overflow = true;
      whole = whole * 10 + digit;
    }
    bool has_whole = i > 0;
    std::uint64_t fraction = 0;
    double scale = 1;
    bool has_fraction = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      std::size_t first = i;
      bool exact = true;
      for (; i < s.size() && isDigit(s[i]); ++i) {
        if (!exact) continue;
        // Stops while one more digit is still sure to fit; later digits are skipped but still
        // consumed, so that the unit is found after them.
        if (fraction > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
          exact = false;
          continue;
        }
        fraction = fraction * 10 + static_cast<std::uint64_t>(s[i] - '0');
        scale *= 10;
      }
      has_fraction = i > first;
    }
    // One side of the point is enough: ".5s" and "2.s" pass, ".s" does not.
    if (!has_whole && !has_fraction) {
      return Fail(fmt::format(
          "invalid duration {}: expected a number with a unit, such as 90s, 15m or 1.5h",
          Quote(text)));
    }
    // The unit is everything up to the next digit or point, so a stray blank or sign becomes part
    // of it: "1h-5m" fails on the unit "h-".
    std::size_t unit_end = i;
    while (unit_end < s.size() && !isDigit(s[unit_end]) && s[unit_end] != '.') ++unit_end;
    std::string_view unit = s.substr(i, unit_end - i);
    if (unit.empty()) {
      return Fail(
          fmt::format("invalid duration {}: the number {} has no unit (h, m, s, ms, us or "
                      "ns)",
                      Quote(text), Quote(s.substr(0, i))));
    }
    auto per_unit = unitNanos(unit);
    if (!per_unit) {
      return Fail(fmt::format("invalid duration {}: unknown unit {} (h, m, s, ms, us or ns)",
                              Quote(text), Quote(unit)));
    }
    // Dividing the limit keeps the product below from wrapping. For hours the quotient is 2562047,
    // so "2562048h" is refused here.
    if (overflow || whole > limit / *per_unit) {
      return Fail(fmt::format("invalid duration {}: longer than 292 years", Quote(text)));
    }
    std::uint64_t value = whole * *per_unit;
    // For "1.5h" fraction is 5 and scale 10: 5 * (3.6e12 / 10) adds 1.8e12 ns, half an hour.
    // Anything below a nanosecond is cut off.
    if (fraction > 0) {
      value += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                          (static_cast<double>(*per_unit) / scale));
    }
    if (value > limit - total) {
      return Fail(fmt::format("invalid duration {}: longer than 292 years", Quote(text)));
    }
    total += value;
    s.remove_prefix(unit_end);
  }
  if (negative) {
    // A total equal to the negative limit, 2^63, has no positive signed counterpart to negate, so
    // the minimum is returned directly.
    return std::chrono::nanoseconds(total == limit ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(total));
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

namespace {

// The digits of `value` / 10^precision with the fraction's trailing zeros dropped: "1.5", "2".
std::string fractionText(std::uint64_t value, int precision) {
  std::uint64_t divisor = 1;
  for (int i = 0; i < precision; ++i) divisor *= 10;
  std::string text = std::to_string(value / divisor);
  std::uint64_t rest = value % divisor;
  if (rest == 0) return text;
  // Padding to `precision` keeps the zeros after the point: 1050 with precision 3 leaves 50,
  // written "050" and trimmed to "1.05".
  std::string digits = fmt::format("{:0{}}", rest, precision);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds duration) {
  std::int64_t count = duration.count();
  std::string sign = count < 0 ? "-" : "";
  // Negating in unsigned arithmetic is defined even for the smallest count, whose magnitude does
  // not fit the signed type.
  std::uint64_t n =
      count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  if (n == 0) return "0s";
  if (n < kMicrosecond) return fmt::format("{}{}ns", sign, n);
  if (n < kMillisecond) return sign + fractionText(n, 3) + "\xC2\xB5s";
  if (n < kSecond) return sign + fractionText(n, 6) + "ms";
  std::string text = sign;
  if (n >= kHour) text += fmt::format("{}h", n / kHour);
  // Tests the whole magnitude, not the minutes left over, so zero minutes are still written after
  // hours: "30h0m0.000000001s".
  if (n >= kMinute) text += fmt::format("{}m", n % kHour / kMinute);
  return text + fractionText(n % kMinute, 9) + "s";
}

}  // namespace orvctl::base
