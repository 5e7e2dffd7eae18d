/*
 * Writes JSON values, strings and floating-point numbers in the spelling of Go's encoder. Values
 * are written recursively into one string, in member order and with the number text they came
 * with. Rounding through a double happens only in GoFloatText, which hands finite values to
 * FormatGoFloat for layout.
 */
#include "orvctl/json/go_json.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orvctl/base/utf8.h"

namespace orvctl::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// A negative indent means compact output, so nothing is added. Otherwise indent 2 at level 3 gives
// a line break and six spaces.
void AppendNewline(std::string& out, int indent, int level) {
  if (indent < 0) return;
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
}

// Recurses once per level: values are read with the nesting bound kMaxJsonDepth.
void AppendGoJson(std::string& out, const JsonValue& value, int indent, int level) {
  switch (value.type()) {
    case JsonType::kNull:
      out += "null";
      return;
    case JsonType::kBoolean:
      out += value.boolean() ? "true" : "false";
      return;
    case JsonType::kNumber:
      // The literal is copied as it stands, so 1.50 stays 1.50.
      out += value.number();
      return;
    case JsonType::kString:
      AppendGoJsonString(out, value.string());
      return;
    case JsonType::kArray: {
      const auto& items = value.array();
      out += '[';
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        AppendNewline(out, indent, level + 1);
        AppendGoJson(out, items[i], indent, level + 1);
      }
      // Empty arrays stay "[]" on one line even when indenting; the closing bracket goes back to
      // the level of the opening one.
      if (!items.empty()) AppendNewline(out, indent, level);
      out += ']';
      return;
    }
    case JsonType::kObject: {
      const auto& members = value.members();
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        AppendNewline(out, indent, level + 1);
        AppendGoJsonString(out, members[i].first);
        out += indent < 0 ? ":" : ": ";
        AppendGoJson(out, members[i].second, indent, level + 1);
      }
      if (!members.empty()) AppendNewline(out, indent, level);
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string WriteGoJson(const JsonValue& value, int indent) {
  std::string out;
  AppendGoJson(out, value, indent, 0);
  return out;
}

void AppendGoJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          // \b and \f as \u0008 and \u000c, as Go wrote them before 1.22; DEL passes through.
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // A length of 0 marks an invalid sequence. Moving on by a single byte lets valid text right
    // after it be read normally.
    std::size_t n = base::ValidUtf8Length(text.substr(i));
    if (n == 0) {
      out += "\\ufffd";  // each byte of an invalid sequence on its own
      ++i;
      continue;
    }
    std::string_view seq = text.substr(i, n);
    // U+2028 and U+2029 are valid in JSON but were line terminators in JavaScript string literals,
    // so they are escaped like Go does.
    if (seq == "\xE2\x80\xA8") {
      out += "\\u2028";
    } else if (seq == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      out += seq;
    }
    i += n;
  }
  out += '"';
}

std::string GoJsonQuote(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes may still make the string grow.
  out.reserve(text.size() + 2);
  AppendGoJsonString(out, text);
  return out;
}

// Expects a finite value, since the parsing below relies on an 'e' in the text; GoFloatText checks
// this before calling.
std::string FormatGoFloat(double value) {
  // The shortest round-trip digits come from to_chars in scientific form; the layout is Go's.
  // (to_chars in fixed form would print the exact binary value of large numbers instead:
  // "18446744073709551616" where Go writes "18446744073709552000".)
  char buffer[64];
  // The shortest scientific form of a double takes at most 24 characters, as in
  // -1.7976931348623157e+308, so the buffer cannot run out and `ec` is not consulted.
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (!text.empty() && text[0] == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  auto e = text.find('e');
  std::string digits;
  // Dropping the point leaves the bare digits: 150 arrives as "1.5e+02" and gives digits "15" and
  // exponent 2.
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exponent_text = text.substr(e + 1);
  // std::from_chars does not accept a leading plus.
  if (exponent_text.starts_with('+')) exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  double magnitude = std::fabs(value);
  // Zero is excluded because it is below 1e-6 but is written plainly.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    // Go writes "e-7" and "e+21": at least one exponent digit, and a sign always.
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
  }
  // The sign is already in `out`, so negative zero becomes "-0".
  if (digits == "0") return out + "0";
  // Plain: digits with the point placed by the exponent, padded with zeros.
  auto n = static_cast<int>(digits.size());
  // `point` is the number of digits before the decimal point. 1.5e-03 gives -2 and so "0.0015";
  // 1.5e+02 gives 3 with two digits and so "150"; 1.25e+01 gives 2 with three digits and so
  // "12.5".
  int point = exponent + 1;
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

std::string GoFloatText(std::string_view literal) {
  // strtod needs a terminated string, which a string_view does not promise. The copy is also the
  // result when the number overflows: 1e999 becomes infinite and is returned as written.
  std::string text(literal);
  double value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value) ? FormatGoFloat(value) : text;
}

}  // namespace orvctl::json
