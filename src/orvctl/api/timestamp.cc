/*
 * Converts between RFC 3339 text, system clock readings and Time. A Time counts seconds in UTC and
 * keeps the offset beside them, so formatting adds the offset and parsing subtracts it. Both
 * directions go through whole days since 1970, which the calendar types of <chrono> turn into
 * dates and back.
 */
#include "orvctl/api/timestamp.h"

#include <fmt/core.h>

namespace orvctl::api {

namespace {

// Rounds down where plain division rounds towards zero: -1 / 86400 gives 0, this gives -1. Times
// before 1970 need that to keep their remainders from going negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Reads exactly `count` decimal digits at `pos`.
bool readDigits(std::string_view text, size_t pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

Time Time::FromSystem(std::chrono::system_clock::time_point at) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  Time t;
  t.unix_seconds = floorDiv(ns, 1'000'000'000);
  // Never negative: one nanosecond before 1970 becomes second -1 with 999999999 nanoseconds.
  t.nanos = static_cast<std::int32_t>(ns - t.unix_seconds * 1'000'000'000);
  t.offset_seconds = 0;
  return t;
}

Result<std::string> FormatRFC3339(const Time& time) {
  using namespace std::chrono;
  // The offset goes in before the split into days, since it can move the time to a neighbouring
  // date.
  std::int64_t local = time.unix_seconds + time.offset_seconds;
  std::int64_t days = floorDiv(local, 86400);
  std::int64_t in_day = local - days * 86400;
  year_month_day date{sys_days{std::chrono::days{days}}};
  int year = static_cast<int>(date.year());
  if (year < 0 || year > 9999) {
    return Fail(fmt::format("time: year {} outside of range [0,9999]", year));
  }
  std::string text = fmt::format(
      "{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", year, static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()), in_day / 3600, in_day / 60 % 60, in_day % 60);
  if (time.nanos != 0) {
    // Padding to nine digits keeps leading zeros: 1000 becomes "000001000", then "000001" once
    // trimmed. The trimming ends because nanos is not zero here.
    std::string fraction = fmt::format("{:09d}", time.nanos);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  if (time.offset_seconds == 0) {
    text += "Z";
  } else {
    // The sign is taken before the value is made positive: -19800 seconds are -330 minutes,
    // written "-05:30".
    int offset = time.offset_seconds / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    text += fmt::format("{}{:02d}:{:02d}", sign, offset / 60, offset % 60);
  }
  return text;
}

Result<Time> ParseRFC3339(std::string_view text) {
  using namespace std::chrono;
  auto bad = [&](std::string_view what) {
    return Fail(fmt::format("parsing time \"{}\": {}", text, what));
  };
  int year, month, day, hour, minute, second;
  // The length test comes before the first indexed character, so short text fails without being
  // read past its end.
  if (!readDigits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !readDigits(text, 5, 2, month) || text[7] != '-' || !readDigits(text, 8, 2, day) ||
      text[10] != 'T' || !readDigits(text, 11, 2, hour) || text[13] != ':' ||
      !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second)) {
    return bad("not in RFC 3339 form");
  }
  year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                      std::chrono::day{static_cast<unsigned>(day)}};
  // Catches dates the calendar lacks, such as month 13 or 30 February.
  if (!date.ok()) return bad("day out of range");
  if (hour > 23 || minute > 59 || second > 59) return bad("time of day out of range");

  size_t pos = 19;
  std::int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits beyond nanoseconds are dropped.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return bad("missing fractional seconds");
    // Scales a short fraction up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500000000.
    for (size_t d = digits; d < 9; ++d) nanos *= 10;
  }

  std::int32_t offset = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int oh, om;
    if (!readDigits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !readDigits(text, pos + 4, 2, om)) {
      return bad("bad time zone offset");
    }
    if (oh > 23 || om > 59) return bad("time zone offset out of range");
    offset = (oh * 60 + om) * 60;
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return bad("missing time zone");
  }
  if (pos != text.size()) return bad("extra text after the time");

  std::int64_t days = sys_days{date}.time_since_epoch().count();
  Time t;
  // "00:00:00-05:30" has offset -19800, and subtracting it gives 05:30 UTC.
  t.unix_seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  t.nanos = nanos;
  t.offset_seconds = offset;
  return t;
}

}  // namespace orvctl::api
