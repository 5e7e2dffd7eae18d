/*
 * Decides whether a string fits a named format such as "date" or "uri". FindFormatCheck turns the
 * name into a function from the table at the end, and that function judges the whole string.
 * Dates, times and mail addresses are read by small scanning steps that share a cursor, IP
 * addresses and URLs by hand-written passes, and the remaining formats mostly by regular
 * expressions. The checks keep no state between calls apart from the compiled expressions.
 */
#include "orvctl/jsonschema/format.h"

#include <array>
#include <optional>
#include <utility>

#include "orvctl/jsonschema/regex.h"

// The checks follow the rules of the Go libraries that our output matches (time.Parse layouts,
// net.ParseIP, net/mail, net/url), not the stricter RFC readings, so that verdicts agree.
namespace orvctl::jsonschema {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A cursor over the text being checked.
struct Scanner {
  std::string_view s;
  std::size_t pos = 0;

  bool done() const { return pos == s.size(); }
  bool Eat(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Exactly `n` digits.
  std::optional<int> Fixed(std::size_t n) {
    // The cursor moves only once all n digits are seen, so a failure leaves it in place. Callers
    // ask for 2 or 4 digits, which an int holds easily.
    if (pos + n > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!IsDigit(s[pos + i])) return std::nullopt;
      value = value * 10 + (s[pos + i] - '0');
    }
    pos += n;
    return value;
  }
  // One or two digits.
  std::optional<int> OneOrTwo() {
    if (pos >= s.size() || !IsDigit(s[pos])) return std::nullopt;
    int value = s[pos++] - '0';
    // A second digit is taken whenever there is one: "7:" gives 7 and "15:" gives 15.
    if (pos < s.size() && IsDigit(s[pos])) value = value * 10 + (s[pos++] - '0');
    return value;
  }
};

// The month must be 1 to 12, as it indexes the table; ScanDate checks that first. 2000 is a leap
// year, being divisible by 400, and 1900 is not.
int DaysIn(int month, int year) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[static_cast<std::size_t>(month - 1)];
}

// "2006-01-02"
bool ScanDate(Scanner& sc) {
  auto year = sc.Fixed(4);
  if (!year || !sc.Eat('-')) return false;
  auto month = sc.Fixed(2);
  if (!month || *month < 1 || *month > 12 || !sc.Eat('-')) return false;
  auto day = sc.Fixed(2);
  return day && *day >= 1 && *day <= DaysIn(*month, *year);
}

// "15:04:05", with the optional fraction that time.Parse accepts after seconds.
bool ScanClock(Scanner& sc) {
  // The hour may have one digit, the minute and second need two: "7:05:09" passes and "7:5:09"
  // does not.
  auto hour = sc.OneOrTwo();
  if (!hour || *hour >= 24 || !sc.Eat(':')) return false;
  auto minute = sc.Fixed(2);
  if (!minute || *minute >= 60 || !sc.Eat(':')) return false;
  auto second = sc.Fixed(2);
  if (!second || *second >= 60) return false;
  // A point or comma without a digit after it is left unread, so "10:00:00." fails later, when the
  // text is found not to be used up.
  if (sc.pos + 1 < sc.s.size() && (sc.s[sc.pos] == '.' || sc.s[sc.pos] == ',') &&
      IsDigit(sc.s[sc.pos + 1])) {
    sc.pos += 2;
    while (!sc.done() && IsDigit(sc.s[sc.pos])) ++sc.pos;
  }
  return true;
}

// "Z07:00"
bool ScanZone(Scanner& sc) {
  if (sc.Eat('Z')) return true;
  if (!sc.Eat('+') && !sc.Eat('-')) return false;
  auto hour = sc.Fixed(2);
  // Both limits are inclusive, unlike those of the clock: "+24:60" passes and "+25:00" does not.
  if (!hour || *hour > 24 || !sc.Eat(':')) return false;
  auto minute = sc.Fixed(2);
  return minute && *minute <= 60;
}

// Runs the steps from left to right on one cursor, stops at the first that fails and requires that
// nothing is left over. Each call starts a new cursor, so alternatives joined by || do not disturb
// each other.
template <class... Steps>
bool Matches(std::string_view text, Steps... steps) {
  Scanner sc{text};
  return (steps(sc) && ...) && sc.done();
}

bool IsDate(std::string_view s) { return Matches(s, ScanDate); }

bool IsTime(std::string_view s) { return Matches(s, ScanClock, ScanZone) || Matches(s, ScanClock); }

bool IsDateTime(std::string_view s) {
  // A date and a clock together need the capital T and a zone: "2024-01-02T10:00:00Z" passes,
  // without the Z it fails. A date alone or a clock alone passes as well.
  auto t = [](Scanner& sc) { return sc.Eat('T'); };
  return Matches(s, ScanClock) || Matches(s, ScanClock, ScanZone) || Matches(s, ScanDate) ||
         Matches(s, ScanDate, t, ScanClock, ScanZone);
}

// Dotted quad without leading zeros.
bool ScanIPv4(std::string_view s) {
  Scanner sc{s};
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !sc.Eat('.')) return false;
    std::size_t start = sc.pos;
    int value = 0;
    // Up to four digits are taken, enough to notice a number that is too long while keeping the
    // value below 10000; an unbounded run of digits could overflow it.
    while (!sc.done() && IsDigit(sc.s[sc.pos]) && sc.pos - start < 4) {
      value = value * 10 + (sc.s[sc.pos++] - '0');
    }
    std::size_t n = sc.pos - start;
    if (n == 0 || n > 3 || value > 255 || (n > 1 && s[start] == '0')) return false;
  }
  return sc.done();
}

// Counts groups of one to four hex digits, with at most one "::" standing for the groups left out.
bool ScanIPv6(std::string_view s) {
  int groups = 0;
  bool ellipsis = false;
  std::size_t i = 0;
  if (s.substr(0, 2) == "::") {
    ellipsis = true;
    i = 2;
    if (i == s.size()) return true;
  }
  while (i < s.size()) {
    std::size_t start = i;
    while (i < s.size() && IsHex(s[i])) ++i;
    std::size_t n = i - start;
    if (n == 0 || n > 4) {
      return false;
    }
    if (i < s.size() && s[i] == '.') {
      // An IPv4 tail takes the place of the last two groups.
      if (!ScanIPv4(s.substr(start)) || groups + 2 > 8 - (ellipsis ? 1 : 0)) return false;
      groups += 2;
      i = s.size();
      break;
    }
    ++groups;
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    ++i;
    // A second colon here is the "::", which may end the text as in "1::"; a single colon at the
    // end, as in "1:2:", is refused.
    if (i < s.size() && s[i] == ':') {
      if (ellipsis) return false;
      ellipsis = true;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;
    }
  }
  // The "::" must stand for at least one group, so eight written groups beside it are too many.
  return ellipsis ? groups < 8 : groups == 8;
}

bool IsIP(std::string_view s) { return ScanIPv4(s) || ScanIPv6(s); }
bool IsIPv4(std::string_view s) { return IsIP(s) && s.find('.') != std::string_view::npos; }
bool IsIPv6(std::string_view s) { return IsIP(s) && s.find(':') != std::string_view::npos; }

// RFC 5322 atext, plus any non-ASCII byte (net/mail takes UTF-8 there).
bool IsAtext(char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-/=?^_`{|}~";
  return IsAlpha(c) || IsDigit(c) || kSpecials.find(c) != std::string_view::npos ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool ScanDotAtom(Scanner& sc) {
  std::size_t start = sc.pos;
  while (true) {
    std::size_t atom = sc.pos;
    while (!sc.done() && IsAtext(sc.s[sc.pos])) ++sc.pos;
    // An empty atom means a leading, doubled or trailing dot: "a.b" passes; ".a", "a..b" and "a."
    // fail.
    if (sc.pos == atom) return false;
    if (!sc.Eat('.')) break;
  }
  return sc.pos > start;
}

bool ScanQuotedString(Scanner& sc) {
  if (!sc.Eat('"')) return false;
  while (!sc.done()) {
    char c = sc.s[sc.pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (sc.done()) return false;
      // The byte after a backslash is taken whatever it is, so an escaped quote does not end the
      // string.
      ++sc.pos;
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      return false;
    }
  }
  return false;
}

bool ScanMailbox(Scanner& sc) {
  bool local = (!sc.done() && sc.s[sc.pos] == '"') ? ScanQuotedString(sc) : ScanDotAtom(sc);
  if (!local || !sc.Eat('@')) return false;
  // A domain in brackets is only searched for its closing bracket; the text inside is not read as
  // an address.
  if (sc.Eat('[')) {
    while (!sc.done() && sc.s[sc.pos] != ']' && sc.s[sc.pos] != '[' && sc.s[sc.pos] != '\\') {
      ++sc.pos;
    }
    return sc.Eat(']');
  }
  return ScanDotAtom(sc);
}

void SkipSpace(Scanner& sc) {
  while (!sc.done() && (sc.s[sc.pos] == ' ' || sc.s[sc.pos] == '\t')) ++sc.pos;
}

// One address as net/mail.ParseAddress reads it: "local@domain" or "Name <local@domain>".
bool IsEmail(std::string_view s) {
  {
    Scanner sc{s};
    SkipSpace(sc);
    if (ScanMailbox(sc)) {
      SkipSpace(sc);
      if (sc.done()) return true;
    }
  }
  // Starts over, because the first attempt may have stopped midway: in "Ann <a@b>" it reads "Ann"
  // and then misses the '@'. The name may be empty, so "<a@b>" passes.
  Scanner sc{s};
  SkipSpace(sc);
  while (!sc.done() && sc.s[sc.pos] != '<') {
    if (sc.s[sc.pos] == '"') {
      // Quoted parts are passed whole, so a '<' inside one is not mistaken for the start of the
      // address.
      if (!ScanQuotedString(sc)) return false;
    } else if (IsAtext(sc.s[sc.pos]) || sc.s[sc.pos] == '.') {
      ++sc.pos;
    } else if (sc.s[sc.pos] == ' ' || sc.s[sc.pos] == '\t') {
      ++sc.pos;
    } else {
      return false;
    }
  }
  if (!sc.Eat('<') || !ScanMailbox(sc) || !sc.Eat('>')) return false;
  SkipSpace(sc);
  return sc.done();
}

// %XX escapes must be complete.
bool ValidEscapes(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Both digits must lie inside the text: "%41" passes, "%4" does not.
    if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
    i += 2;
  }
  return true;
}

// Takes an empty text, a lone ":" or ":" with digits; the number has no upper limit here.
bool ValidPort(std::string_view colon_port) {
  if (colon_port.empty()) return true;
  if (colon_port[0] != ':') return false;
  for (char c : colon_port.substr(1)) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool ValidHostChars(std::string_view host) {
  static constexpr std::string_view kAllowed = "!$&'()*+,;=:[]<>\"-_.~";
  for (char c : host) {
    if (static_cast<unsigned char>(c) >= 0x80 || IsAlpha(c) || IsDigit(c) || c == '%') continue;
    if (kAllowed.find(c) == std::string_view::npos) return false;
  }
  return ValidEscapes(host);
}

bool ValidAuthority(std::string_view authority) {
  std::string_view host = authority;
  // The last '@' ends the user part, which may therefore contain others.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    static constexpr std::string_view kUser = "-._:~!$&'()*+,;=%@";
    for (char c : authority.substr(0, at)) {
      if (!IsAlpha(c) && !IsDigit(c) && kUser.find(c) == std::string_view::npos) return false;
    }
    if (!ValidEscapes(authority.substr(0, at))) return false;
    host = authority.substr(at + 1);
  }
  if (!host.empty() && host[0] == '[') {
    // After the bracket only a port may follow. The text inside is checked for complete escapes
    // and nothing else.
    auto close = host.rfind(']');
    if (close == std::string_view::npos || !ValidPort(host.substr(close + 1))) return false;
    return ValidEscapes(host.substr(0, close + 1));
  }
  if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!ValidPort(host.substr(colon))) return false;
  }
  return ValidHostChars(host);
}

// The path is a view into the text parsed, so it must not outlive it. It stays empty for an opaque
// URL.
struct ParsedUrl {
  bool has_scheme = false;
  std::string_view path;
};

// net/url.Parse: the checks that make it fail, and the scheme and path it finds.
std::optional<ParsedUrl> ParseUrl(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  std::string_view rest = s;
  std::string_view fragment;
  // The fragment is cut off first, so that a ':', '?' or '/' in it is not taken for part of the
  // URL before it.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (!ValidEscapes(fragment)) return std::nullopt;
  ParsedUrl url;
  if (rest == "*") {
    url.path = rest;
    return url;
  }
  // Looks for a scheme: a letter, then letters, digits, '+', '-' or '.', up to a colon. Any other
  // character ends the search without one, and a colon in first place fails the whole text.
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (IsAlpha(c)) continue;
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;
      url.has_scheme = true;
      rest = rest.substr(i + 1);
    }
    break;
  }
  // The query is dropped unchecked, so an incomplete escape in it does not matter.
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    rest = rest.substr(0, question);
  }
  if (rest.empty() || rest[0] != '/') {
    if (url.has_scheme) return url;  // opaque
    // Without a scheme, a colon in the first segment is refused: "1a:b" fails, as a scheme cannot
    // start with a digit, while "./1a:b" passes.
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (rest.substr(0, 2) == "//" && (url.has_scheme || rest.substr(0, 3) != "///")) {
    std::string_view authority = rest.substr(2);
    auto slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    if (!ValidAuthority(authority.substr(0, slash))) return std::nullopt;
  }
  if (!ValidEscapes(rest)) return std::nullopt;
  url.path = rest;
  return url;
}

bool IsUri(std::string_view s) {
  auto url = ParseUrl(s);
  return url && url->has_scheme && s.find('\\') == std::string_view::npos;
}

bool IsUriReference(std::string_view s) {
  return ParseUrl(s) && s.find('\\') == std::string_view::npos;
}

// Checks by expression; each expression is compiled on first use only, so programs that never
// meet these formats pay nothing at start.
template <const char* kPattern>
bool MatchesPattern(std::string_view s) {
  // Each pattern has its own instance, since the pattern is a template argument. Should it fail to
  // compile, the check refuses every text.
  static const std::optional<Regex> re = []() -> std::optional<Regex> {
    auto compiled = Regex::Compile(kPattern);
    if (!compiled) return std::nullopt;
    return std::move(*compiled);
  }();
  return re && re->Search(s);
}

// A label has 1 to 63 characters, one at each end and up to 61 between, and cannot start or end
// with a hyphen.
constexpr char kHostname[] =
    R"(^([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\-]{0,61}[a-zA-Z0-9])(\.([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\-]{0,61}[a-zA-Z0-9]))*$)";
constexpr char kUriTemplate[] = "^([^{]*({[^}]*})?)*$";
// Lower-case hex digits only.
constexpr char kUuid[] = "^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$";
// The empty text passes, and a '~' must be followed by 0 or 1.
constexpr char kJsonPointer[] = "^(?:/(?:[^~/]|~0|~1)*)*$";
constexpr char kRelativeJsonPointer[] = "^(?:0|[1-9][0-9]*)(?:#|(?:/(?:[^~/]|~0|~1)*)*)$";

// The pattern limits each label but not their number, so the total length is checked apart.
bool IsHostname(std::string_view s) { return s.size() < 256 && MatchesPattern<kHostname>(s); }

bool IsUriTemplate(std::string_view s) {
  auto url = ParseUrl(s);
  if (!url || s.find('\\') != std::string_view::npos) return false;
  // Only the path is matched against the pattern, though the whole text had to parse as a URL.
  return MatchesPattern<kUriTemplate>(url->path);
}

bool IsRegex(std::string_view s) { return s.empty() || Regex::Compile(s).has_value(); }

// The size must equal the number of entries: a larger one would add entries with an empty name and
// a null check.
constexpr std::array<std::pair<std::string_view, FormatCheck>, 17> kChecks = {{
    {"date", IsDate},
    {"time", IsTime},
    {"date-time", IsDateTime},
    {"hostname", IsHostname},
    {"email", IsEmail},
    {"idn-email", IsEmail},
    {"ipv4", IsIPv4},
    {"ipv6", IsIPv6},
    {"uri", IsUri},
    {"uri-reference", IsUriReference},
    {"iri", IsUri},
    {"iri-reference", IsUriReference},
    {"uri-template", IsUriTemplate},
    {"uuid", MatchesPattern<kUuid>},
    {"regex", IsRegex},
    {"json-pointer", MatchesPattern<kJsonPointer>},
    {"relative-json-pointer", MatchesPattern<kRelativeJsonPointer>},
}};

}  // namespace

// Names match exactly, case included. An unknown one gives nullptr, which the caller must test for
// before calling the result.
FormatCheck FindFormatCheck(std::string_view name) {
  for (const auto& [format, check] : kChecks) {
    if (format == name) return check;
  }
  return nullptr;
}

}  // namespace orvctl::jsonschema
