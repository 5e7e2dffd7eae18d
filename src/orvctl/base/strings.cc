/*
 * Text helpers that work on bytes and treat only ASCII letters and blanks specially, whatever the
 * locale. Trimming, splitting and replacing never decode UTF-8. Quote and showControls do: they
 * consume the text from the front, one decoded character or one faulty byte at a time, and append
 * either the original bytes or an escape. Each pass of those loops must remove at least one byte,
 * or it would not end.
 */
#include "orvctl/base/strings.h"

#include <fmt/core.h>

#include "orvctl/base/unicode.h"
#include "orvctl/base/utf8.h"

namespace orvctl::base {

namespace {
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20 without
    // the cast; UTF-8 text would then count as control characters.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a suffix longer than
  // the text.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` is found at every position without moving `pos`, so the loop below would never
  // end.
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // The search goes on behind the match in the original text, so inserted text is not searched
    // again and matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t hit = text.find(sep, start);
    if (hit == std::string_view::npos) {
      // What follows the last separator is a part even when empty: "a," gives "a" and "", and an
      // empty text gives one empty part.
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, hit - start));
    start = hit + 1;
  }
}

std::string Quote(std::string_view text) {
  // Go's %q: printable code points pass through, the usual escapes for the C escapes, "\x" for
  // other ASCII controls and for bytes that are not valid UTF-8, "\u" or "\U" for the rest.
  std::string out = "\"";
  while (!text.empty()) {
    Utf8Char c = DecodeUtf8(text);
    if (c.fault != Utf8Fault::kNone) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text.front()));
      // Only the faulty byte is dropped, so decoding resumes at the very next byte and a valid
      // character there is kept.
      text.remove_prefix(1);
      continue;
    }
    char32_t cp = c.code_point;
    // Taken before the prefix is removed; it stays valid because it views the same storage.
    std::string_view seq = text.substr(0, c.length);
    text.remove_prefix(c.length);
    // Quotes and backslashes are printable, so they have to be escaped before the IsPrintable test
    // lets them through. The `continue` goes to the next character, not just out of the switch.
    switch (cp) {
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (IsPrintable(cp)) {
      out += seq;
      continue;
    }
    switch (cp) {
      case U'\a':
        out += "\\a";
        break;
      case U'\b':
        out += "\\b";
        break;
      case U'\f':
        out += "\\f";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\v':
        out += "\\v";
        break;
      default:
        if (cp < 0x20 || cp == 0x7f) {
          out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
        } else if (cp < 0x10000) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
        } else {
          out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
        }
    }
  }
  out += '"';
  return out;
}

namespace {

// Backslashes pass unchanged, so a "\x1b" already spelled out in the text looks the same as an
// escaped control; the result is for display, not for reading back.
std::string showControls(std::string_view text, bool keep_lines) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto byte = static_cast<unsigned char>(text.front());
    if (byte >= 0x20 && byte < 0x7f) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    // Line ends (a carriage return only right before a line feed) and tabs stay, unless the
    // text must stay within its line.
    if (keep_lines &&
        (byte == '\n' || byte == '\t' || (byte == '\r' && text.starts_with("\r\n")))) {
      // In "a\r\nb" both line end bytes are kept, while the lone carriage return in "a\rb" becomes
      // "\x0d".
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    if (byte < 0x80) {
      out += fmt::format("\\x{:02x}", byte);
      text.remove_prefix(1);
      continue;
    }
    Utf8Char c = DecodeUtf8(text);
    if (c.fault != Utf8Fault::kNone) {
      // A stray byte such as 0x9b starts a control sequence on a terminal that reads bytes.
      out += fmt::format("\\x{:02x}", byte);
      text.remove_prefix(1);
    } else if (c.code_point <= 0x9f) {
      // ASCII was dealt with above, so only the controls U+0080 to U+009F get here.
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c.code_point));
      text.remove_prefix(c.length);
    } else {
      out += text.substr(0, c.length);
      text.remove_prefix(c.length);
    }
  }
  return out;
}

}  // namespace

std::string ShowControls(std::string_view text) { return showControls(text, true); }

std::string ShowControlsInLine(std::string_view text) { return showControls(text, false); }

}  // namespace orvctl::base
