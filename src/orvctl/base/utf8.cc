#include "orvctl/base/utf8.h"

namespace orvctl::base {

Utf8Char DecodeUtf8(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, Utf8Fault::kNone};
  std::size_t width = (lead & 0xE0) == 0xC0   ? 2
                      : (lead & 0xF0) == 0xE0 ? 3
                      : (lead & 0xF8) == 0xF0 ? 4
                                              : 0;
  if (width == 0) return {0, 1, Utf8Fault::kBadLead};
  if (text.size() < width) return {0, width, Utf8Fault::kTruncated};
  char32_t cp = lead & (0x7F >> width);
  for (std::size_t k = 1; k < width; ++k) {
    auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return {0, width, Utf8Fault::kBadContinuation};
    cp = (cp << 6) | (next & 0x3F);
  }
  if ((width == 2 && cp < 0x80) || (width == 3 && cp < 0x800) || (width == 4 && cp < 0x10000)) {
    return {cp, width, Utf8Fault::kOverlong};
  }
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {cp, width, Utf8Fault::kOutOfRange};
  return {cp, width, Utf8Fault::kNone};
}

std::size_t ValidUtf8Length(std::string_view text) {
  Utf8Char c = DecodeUtf8(text);
  return c.fault == Utf8Fault::kNone ? c.length : 0;
}

bool IsValidUtf8(std::string_view text) { return !InvalidUtf8Offset(text).has_value(); }

std::optional<std::size_t> InvalidUtf8Offset(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = ValidUtf8Length(text.substr(i));
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

std::size_t Utf8CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if (!IsUtf8Continuation(c)) ++n;
  }
  return n;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace orvctl::base
