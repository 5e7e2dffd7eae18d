/*
 * Builds quoted shell words and function-name parts from text, one byte at a time.
 */
#include "tools/docgen/shell_words.h"

namespace orvctl::docgen {

std::string ShQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: a'b becomes 'a'\''b'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string FishQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Identifier(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Different texts can collide: "a-b" and "a b" both give "a_b".
    out += plain ? c : '_';
  }
  return out;
}

}  // namespace orvctl::docgen
