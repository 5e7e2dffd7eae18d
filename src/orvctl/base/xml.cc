/*
 * Walks the input once, copying well-formed multi-byte sequences whole and replacing bad ones,
 * while ASCII goes through a switch whose result depends on text or attribute use.
 */
#include "orvctl/base/xml.h"

#include "orvctl/base/utf8.h"

namespace orvctl::base {

std::string XmlEscape(std::string_view text, XmlPlace place) {
  const bool attribute = place == XmlPlace::kAttribute;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // The loop condition keeps the rest non-empty, as DecodeUtf8 requires.
      Utf8Char decoded = DecodeUtf8(text.substr(i));
      bool allowed = decoded.fault == Utf8Fault::kNone && decoded.code_point != 0xFFFE &&
                     decoded.code_point != 0xFFFF;
      if (allowed) {
        out.append(text.substr(i, decoded.length));
        i += decoded.length;
      } else {
        out += "\xEF\xBF\xBD";
        // At least one byte is taken, or the loop would never end. A sequence cut short at the end
        // may report 3 with two bytes left; `i` then passes the size and the loop stops.
        i += decoded.length == 0 ? 1 : decoded.length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\xEF\xBF\xBD";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace orvctl::base
