/*
 * Writes a JsonValue tree as compact text in which object key order, repeated keys and the
 * spelling of a number no longer matter, so equal documents give equal bytes. One recursive
 * function appends to a single output string, sorting members and reformatting numbers on the way.
 * Strings and keys both pass through GoJsonQuote, which checks UTF-8 and escapes what may not
 * stand as it is. The two public entry points differ only in who owns the output string.
 */
#include "orvctl/schema/canonical_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "orvctl/schema/json_number.h"

namespace orvctl::schema {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not valid.
std::size_t Utf8SequenceLength(std::string_view s) {
  // Reads the first byte unchecked, so `s` must not be empty.
  auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t n = 0;
  std::uint32_t min = 0;
  // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and
  // bytes above 0xF4 would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  // The mask keeps the payload bits of the lead byte. For E2 82 AC, n is 3 and the mask 0x0F, so
  // cp goes 0x2, 0x82, 0x20AC.
  std::uint32_t cp = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are not
  // characters and are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void AppendCanonicalValue(std::string& out, const JsonValue& value) {
  switch (value.type()) {
    case JsonType::kNull:
      out += "null";
      return;
    case JsonType::kBoolean:
      out += value.boolean() ? "true" : "false";
      return;
    case JsonType::kNumber: {
      // strtod needs a terminated string, which the copy provides. Literals with the same double,
      // such as 1.0 and 1, come out alike.
      std::string literal(value.number());
      double d = std::strtod(literal.c_str(), nullptr);
      // A literal beyond float64 has no float form; its own text keeps it distinct.
      out += std::isfinite(d) ? FormatGoFloat(d) : literal;
      return;
    }
    case JsonType::kString:
      out += GoJsonQuote(value.string());
      return;
    case JsonType::kArray: {
      out += '[';
      bool first = true;
      for (const auto& item : value.array()) {
        if (!first) out += ',';
        first = false;
        AppendCanonicalValue(out, item);
      }
      out += ']';
      return;
    }
    case JsonType::kObject: {
      // Pointers are sorted, so the const value stays untouched and no member is copied.
      std::vector<const JsonValue::Member*> members;
      for (const auto& m : value.members()) members.push_back(&m);
      // Stable, and then the last of repeated keys wins, as in a decoded map.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (std::size_t i = 0; i < members.size(); ++i) {
        // Equal keys are now neighbours in document order; each is skipped while the next has the
        // same key, so a:1, a:2 writes only a:2.
        if (i + 1 < members.size() && members[i + 1]->first == members[i]->first) continue;
        if (!first) out += ',';
        first = false;
        out += GoJsonQuote(members[i]->first);
        out += ':';
        AppendCanonicalValue(out, members[i]->second);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string GoJsonQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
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
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
          break;
        default:
          if (c < 0x20) {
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
    std::size_t n = Utf8SequenceLength(text.substr(i));
    // Only one byte is consumed, so each bad byte gets its own replacement: a cut-off E2 82 yields
    // two.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    std::string_view seq = text.substr(i, n);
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
  return out;
}

void AppendCanonicalJson(std::string& out, const JsonValue& value) {
  AppendCanonicalValue(out, value);
}

std::string CanonicalJson(const JsonValue& value) {
  std::string out;
  AppendCanonicalValue(out, value);
  return out;
}

}  // namespace orvctl::schema
