/*
 * Looks up header fields without regard to letter case and turns a Retry-After value into a wait.
 * The value is tried first as plain digits, then as a fixed-width HTTP date, which calendar
 * arithmetic alone converts to seconds since 1970, with no time zone or locale involved. Nothing
 * here keeps state between calls.
 */
#include "orvctl/base/http_client.h"

#include <array>
#include <charconv>

#include "orvctl/base/strings.h"

namespace orvctl::base {

std::optional<std::string> HeaderValue(const Headers& headers, std::string_view name) {
  std::string wanted = ToLower(name);
  for (const auto& [key, value] : headers) {
    if (ToLower(key) == wanted) return value;
  }
  return std::nullopt;
}

std::vector<std::string> HeaderValues(const Headers& headers, std::string_view name) {
  std::string wanted = ToLower(name);
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (ToLower(key) == wanted) values.push_back(value);
  }
  return values;
}

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Counting the year from March puts the leap day at its end, so January and February belong to
  // the year before.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, hence the shift by 399: year -1 gives era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 1970-01-01 comes out as day 135080 of era 4: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::optional<int> number(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The IMF-fixdate that HTTP senders write: "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<std::chrono::system_clock::time_point> parseHttpDate(std::string_view text) {
  // The length is tested first so that every fixed offset used below lies inside the text.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  unsigned month = 0;
  for (unsigned i = 0; i < kMonths.size(); ++i) {
    if (text.substr(8, 3) == kMonths[i]) month = i + 1;
  }
  auto day = number(text.substr(5, 2));
  auto year = number(text.substr(12, 4));
  auto hour = number(text.substr(17, 2));
  auto minute = number(text.substr(20, 2));
  auto second = number(text.substr(23, 2));
  // A second of 60 passes, for a leap second, and adds up to the start of the next minute.
  if (month == 0 || !day || !year || !hour || !minute || !second || text[7] != ' ' ||
      text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':' || *day < 1 ||
      *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  std::int64_t seconds = daysFromCivil(*year, month, static_cast<unsigned>(*day)) * 86400 +
                         std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 + *second;
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

}  // namespace

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now) {
  value = TrimSpace(value);
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
    // A delay too large for an int is as good as forever.
    if (value.size() > 9) return std::chrono::seconds(999999999);
    // At most nine digits are left here, which fit an int, so number() has a value to dereference.
    return std::chrono::seconds(*number(value));
  }
  auto at = parseHttpDate(value);
  if (!at) return std::nullopt;
  if (*at <= now) return std::chrono::seconds(0);
  // Rounded up so that the wait does not end before the date: 2.6 s left gives 3.
  return std::chrono::ceil<std::chrono::seconds>(*at - now);
}

}  // namespace orvctl::base
