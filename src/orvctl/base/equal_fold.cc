#include "orvctl/base/equal_fold.h"

#include "orvctl/base/unicode.h"
#include "orvctl/base/utf8.h"

namespace orvctl::base {

namespace {

// The code point at `text[i]`, advancing `i`; an invalid byte comes back as 0x110000 + byte, a
// value no code point has, so that it only equals the same byte.
char32_t next(std::string_view text, size_t& i) {
  Utf8Char c = DecodeUtf8(text.substr(i));
  if (c.fault != Utf8Fault::kNone) {
    return 0x110000 + static_cast<unsigned char>(text[i++]);
  }
  i += c.length;
  return c.code_point;
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (FoldCase(next(a, i)) != FoldCase(next(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace orvctl::base
