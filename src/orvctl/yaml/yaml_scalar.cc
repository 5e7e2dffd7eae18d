/*
 * Decides what the text of a YAML scalar means and puts the value into the matching field of a
 * Resolved. The entry point `resolve` sets aside tags it does not interpret, has `resolvePlain`
 * classify the text, then checks the result against an explicit tag. `resolvePlain` goes by the
 * first character and tries the helpers from narrow to wide: timestamp, signed integer, unsigned
 * integer, float. A helper that does not recognise its text returns nullopt, which sends the
 * caller on to the next form; string is the last resort. No state is kept between calls.
 */
#include "orvctl/yaml/yaml_scalar.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/yaml/yaml_input.h"

namespace orvctl::yaml {

namespace {

// The whole text has to be digits of `base`: an empty text, a leftover character or a value beyond
// 64 bits gives nullopt. from_chars takes no sign for an unsigned type, so a second sign, as in
// "+-5", fails here.
std::optional<uint64_t> parseDigits(std::string_view digits, int base) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// An unsigned integer with an optional base prefix (0b, 0o, 0x, or a bare leading 0 for octal).
std::optional<uint64_t> parsePrefixedUnsigned(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int base = 10;
  if (s[0] == '0') {
    // Setting bit 0x20 lowercases the letter, so "0X1F" works like "0x1f". A prefix without
    // digits, such as "0x", is too short to count as one and fails below as octal.
    char marker = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : '\0';
    if (marker == 'b' || marker == 'o' || marker == 'x') {
      base = marker == 'b' ? 2 : marker == 'o' ? 8 : 16;
      s.remove_prefix(2);
    } else {
      // "010" gives 8. "09" is not octal and gives nullopt; `resolvePlain` then reads it as the
      // float 9.
      base = 8;
      s.remove_prefix(1);
      if (s.empty()) {
        return 0;
      }
    }
  }
  return parseDigits(s, base);
}

// The sign comes before any base prefix, so "-0x10" is -16. Magnitudes outside the int64_t range
// give nullopt.
std::optional<int64_t> parsePrefixedSigned(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool negative = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  auto magnitude = parsePrefixedUnsigned(s);
  if (!magnitude) return std::nullopt;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative) {
    if (*magnitude > kLimit) return std::nullopt;
    // 2^63 has no positive int64_t counterpart to negate, so the minimum is returned directly.
    return *magnitude == kLimit ? INT64_MIN : -static_cast<int64_t>(*magnitude);
  }
  // From 2^63 on the value is left to the unsigned attempt in `resolvePlain`.
  if (*magnitude >= kLimit) return std::nullopt;
  return static_cast<int64_t>(*magnitude);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isYamlStyleFloat(std::string_view s) {
  size_t i = 0;
  // Consumes a run of digits and tells whether there was at least one.
  auto digits = [&] {
    size_t from = i;
    while (i < s.size() && isDigit(s[i])) {
      ++i;
    }
    return i > from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) {
      return false;
    }
  } else {
    if (!digits()) {
      return false;
    }
    if (i < s.size() && s[i] == '.') {
      ++i;
      // The result is ignored because "1." is a valid form.
      digits();
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (!digits()) {
      return false;
    }
  }
  // The match must reach the end. This check keeps from_chars from seeing spellings it would take
  // by itself, such as "-inf".
  return i == s.size();
}

// A decimal float without underscores. Too large a magnitude fails; too small a one becomes zero.
std::optional<double> parseDecimalFloat(std::string_view s) {
  // from_chars accepts a leading minus but not a plus.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double value = 0;
  auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // On a range error too, `end` points past the matched number, so trailing text is refused before
  // the error is looked at.
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc()) {
    return value;
  }
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // from_chars reports both overflow and underflow as out of range: tell them apart by the decimal
  // exponent of the first significant digit.
  bool negative = !s.empty() && s[0] == '-';
  size_t i = negative ? 1 : 0;
  long position = 0;  // decimal exponent of the digit at i, relative to the point
  long integer_digits = 0;
  while (i < s.size() && isDigit(s[i])) {
    ++integer_digits, ++i;
  }
  size_t mantissa_end = s.find_first_of("eE");
  long exponent = 0;
  if (mantissa_end != std::string_view::npos) {
    std::string_view e = s.substr(mantissa_end + 1);
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    long parsed = 0;
    auto [e_end, e_ec] = std::from_chars(e.data(), e.data() + e.size(), parsed);
    // An exponent that does not fit a long is replaced by a large one of the same sign.
    exponent = e_ec == std::errc::result_out_of_range ? (e[0] == '-' ? -100000 : 100000) : parsed;
  } else {
    mantissa_end = s.size();
  }
  // Start from the exponent of the first digit and go down one for each leading zero. For
  // "0.001e-400" that is 0, then -3 at the 1; with the exponent it makes -403, so the result is
  // zero. "123e400" gives 2 + 400 and fails as too large.
  position = integer_digits - 1;
  for (size_t k = negative ? 1 : 0; k < mantissa_end; ++k) {
    if (s[k] == '.') {
      continue;
    }
    if (s[k] != '0') {
      break;
    }
    --position;
  }
  if (position + exponent < 0) {
    return negative ? -0.0 : 0.0;
  }
  return std::nullopt;
}

// Underscores may only stand between digits (or after a base prefix).
bool underscoresWellPlaced(std::string_view s) {
  // `saw` is the class of the previous character: '^' at the start, '0' for a digit, '_' for an
  // underscore, '!' for anything else. An underscore needs a digit before it, which also rules out
  // doubled ones, and a digit after it.
  char saw = '^';
  for (char c : s) {
    if (isDigit(c)) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// The number parsers stop at an underscore, so "1_000" has to become "1000" first.
std::string withoutUnderscores(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '_') out += c;
  }
  return out;
}

// A float written from its point on, such as ".5" or ".5e3"; underscores between digits.
std::optional<double> parseLeadingPointFloat(std::string_view s) {
  // The caller has checked that the text starts with a point, so scanning begins after it.
  size_t i = 1;
  bool digits = false;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) digits |= isDigit(s[i++]);
  if (!digits) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) {
      ++i;
    }
  }
  if (i != s.size() || !underscoresWellPlaced(s)) return std::nullopt;
  return parseDecimalFloat(withoutUnderscores(s));
}

// `month` must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int daysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "2001-12-14", "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10" (UTC) and their forms
// with one-digit fields, in RFC 3339 form with the fraction's trailing zeros dropped and "Z" for
// a zero offset. nullopt for anything else, including impossible dates.
std::optional<std::string> parseTimestamp(std::string_view s) {
  size_t p = 0;
  while (p < s.size() && isDigit(s[p])) {
    ++p;
  }
  if (p != 4 || p == s.size() || s[p] != '-') return std::nullopt;
  int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  ++p;
  // Takes one or two digits and moves `p` past them. A third digit stays unread and makes the next
  // check fail.
  auto field = [&](int& out) {
    if (p >= s.size() || !isDigit(s[p])) {
      return false;
    }
    out = s[p++] - '0';
    if (p < s.size() && isDigit(s[p])) out = out * 10 + (s[p++] - '0');
    return true;
  };
  auto literal = [&](char c) {
    if (p >= s.size() || s[p] != c) {
      return false;
    }
    ++p;
    return true;
  };
  int month = 0, day = 0, hour = 0, minute = 0, second = 0, nanos = 0, offset = 0;
  // The month is checked here, before `daysInMonth` indexes its table with it. The day has to wait
  // until the month and year are known.
  if (!field(month) || month < 1 || month > 12 || !literal('-') || !field(day)) {
    return std::nullopt;
  }
  // A bare date skips this block and keeps a zero time and offset: "2001-12-14" becomes
  // "2001-12-14T00:00:00Z".
  if (p < s.size()) {
    // After a T a zone is required; after spaces none is read, so a zone there is leftover text
    // and the scalar is no timestamp.
    bool zoned = s[p] == 'T' || s[p] == 't';
    if (zoned) {
      ++p;
    } else if (s[p] == ' ') {
      while (p < s.size() && s[p] == ' ') {
        ++p;
      }
    } else {
      return std::nullopt;
    }
    if (!field(hour) || !literal(':') || !field(minute) || !literal(':') || !field(second)) {
      return std::nullopt;
    }
    if (hour >= 24 || minute >= 60 || second >= 60) return std::nullopt;
    if (p + 1 < s.size() && (s[p] == '.' || s[p] == ',') && isDigit(s[p + 1])) {
      ++p;
      int count = 0;
      while (count < 9 && p < s.size() && isDigit(s[p])) {
        nanos = nanos * 10 + (s[p++] - '0');
        ++count;
      }
      // Scales the digits read to nanoseconds: ".10" is read as 10 and, after seven more steps,
      // becomes 100000000. A tenth digit would stay unread and fail the checks that follow.
      for (; count < 9; ++count) {
        nanos *= 10;
      }
    }
    if (zoned) {
      if (literal('Z')) {
        offset = 0;
      } else {
        // The length test comes first so that the six characters of "+hh:mm" can be indexed. The
        // offset is kept in signed minutes: "-05:00" is -300.
        if (p + 6 > s.size() || (s[p] != '+' && s[p] != '-') || s[p + 3] != ':' ||
            !isDigit(s[p + 1]) || !isDigit(s[p + 2]) || !isDigit(s[p + 4]) || !isDigit(s[p + 5])) {
          return std::nullopt;
        }
        offset = ((s[p + 1] - '0') * 10 + (s[p + 2] - '0')) * 60 + (s[p + 4] - '0') * 10 +
                 (s[p + 5] - '0');
        if (s[p] == '-') {
          offset = -offset;
        }
        p += 6;
      }
    }
  }
  // Leftover text is refused here, as are dates such as 2001-02-29.
  if (p != s.size() || day < 1 || day > daysInMonth(month, year)) return std::nullopt;
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, hour, minute, second);
  if (nanos != 0) {
    // Padding to nine digits keeps the leading zeros: 5000000 gives "005000000", then "005". As
    // `nanos` is not zero, a digit always remains after the point.
    std::string fraction = fmt::format("{:09}", nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  if (offset == 0) {
    out += 'Z';
  } else {
    // The sign is written separately, because division and remainder would each carry it: -330
    // gives "-05:30".
    int magnitude = offset < 0 ? -offset : offset;
    out += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  return out;
}

// The tags, or lack of one, for which `resolve` interprets the text.
bool isResolvableTag(std::string_view tag) {
  return tag.empty() || tag == kStrTag || tag == kBoolTag || tag == kIntTag || tag == kFloatTag ||
         tag == kNullTag || tag == kTimestampTag;
}

}  // namespace

Resolved resolvedString() {
  Resolved r;
  r.tag = kStrTag;
  return r;
}

// What an untagged plain scalar means. The first character decides which forms are tried, so
// that the usual plain word is known for a string after one look at it.
Resolved resolvePlain(std::string_view in, bool try_timestamp) {
  Resolved r;
  // Returns a copy of `r`, so the value field has to be set before the call.
  auto as = [&](std::string_view tag, ScalarKind kind) {
    r.tag = tag;
    r.kind = kind;
    return r;
  };
  if (in.empty()) return as(kNullTag, ScalarKind::kNull);
  switch (in[0]) {
    case '~':
    case 'n':
    case 'N':
      if (in == "~" || in == "null" || in == "Null" || in == "NULL") {
        return as(kNullTag, ScalarKind::kNull);
      }
      // Other words with these initials, "no" among them, are strings.
      return resolvedString();
    case 't':
    case 'T':
    case 'f':
    case 'F':
      if (in == "true" || in == "True" || in == "TRUE" || in == "false" || in == "False" ||
          in == "FALSE") {
        r.boolean = in[0] == 't' || in[0] == 'T';
        return as(kBoolTag, ScalarKind::kBool);
      }
      return resolvedString();
    case '.':
    case '+':
    case '-':
      break;
    default:
      // Past this point the first character is a digit, a sign or a point.
      if (!mayResolveBeyondString(in)) return resolvedString();
  }
  if (in == ".nan" || in == ".NaN" || in == ".NAN") {
    r.number = std::nan("");
    return as(kFloatTag, ScalarKind::kFloat);
  }
  for (std::string_view inf :
       {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF"}) {
    if (in == inf) {
      r.number = in[0] == '-' ? -HUGE_VAL : HUGE_VAL;
      return as(kFloatTag, ScalarKind::kFloat);
    }
  }
  char first = in[0];
  if (first == '.') {
    if (auto f = parseLeadingPointFloat(in)) {
      r.number = *f;
      return as(kFloatTag, ScalarKind::kFloat);
    }
  } else if (isDigit(first) || first == '+' || first == '-') {
    if (try_timestamp) {
      if (auto t = parseTimestamp(in)) {
        r.timestamp = std::move(*t);
        return as(kTimestampTag, ScalarKind::kTimestamp);
      }
    }
    std::string plain = withoutUnderscores(in);
    // Signed goes first, so the unsigned attempt only yields values from 2^63 up. A decimal number
    // beyond 64 bits, such as 18446744073709551616, ends up as a float.
    if (auto i = parsePrefixedSigned(plain)) {
      r.integer = *i;
      return as(kIntTag, ScalarKind::kInt);
    }
    if (auto u = parsePrefixedUnsigned(plain)) {
      r.unsigned_integer = *u;
      return as(kIntTag, ScalarKind::kUint);
    }
    if (isYamlStyleFloat(plain)) {
      if (auto f = parseDecimalFloat(plain)) {
        r.number = *f;
        return as(kFloatTag, ScalarKind::kFloat);
      }
    }
  }
  return resolvedString();
}

// The value of scalar text `in` under `tag` ("" for none). An explicit tag that the text does not
// fit fails, except that an integer is accepted as a float.
Result<Resolved> resolve(std::string_view tag, std::string_view in) {
  // The text is not looked at and the kind stays kString. `r.tag` views the caller's tag, which
  // must outlive the result.
  if (!isResolvableTag(tag)) {
    Resolved r;
    r.tag = tag;
    return r;
  }
  // Timestamps are left out under the other tags, so a date under !!int is reported as a !!str
  // that does not fit.
  Resolved r =
      tag == kStrTag ? resolvedString() : resolvePlain(in, tag.empty() || tag == kTimestampTag);
  if (tag.empty() || tag == r.tag || tag == kStrTag) {
    return r;
  }
  // "3" under !!float becomes 3.0, while "3.5" under !!int goes on to the failure below.
  if (tag == kFloatTag && r.kind == ScalarKind::kInt) {
    r.tag = kFloatTag;
    r.kind = ScalarKind::kFloat;
    r.number = static_cast<double>(r.integer);
    return r;
  }
  // The text and tags come from the document: shown so that they stay within the message's line.
  return Fail(fmt::format("cannot decode {} `{}` as a {}", base::ShowControlsInLine(r.tag),
                          base::ShowControlsInLine(in), base::ShowControlsInLine(tag)));
}

}  // namespace orvctl::yaml
