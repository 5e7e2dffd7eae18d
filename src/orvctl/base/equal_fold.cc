#include "orvctl/base/equal_fold.h"

#include <locale.h>
#include <wctype.h>

#include "orvctl/base/utf8.h"

namespace orvctl::base {

namespace {

// glibc's C.UTF-8 carries the Unicode case mappings whatever locale the process runs in; it is
// opened once and kept for the process.
locale_t unicodeLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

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

char32_t fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  if (c > 0x10FFFF) return c;
  locale_t locale = unicodeLocale();
  if (locale == static_cast<locale_t>(nullptr)) return c;
  // Upper then lower case maps every member of a folding orbit (s, S, long s) to one letter.
  auto wc = static_cast<wint_t>(c);
  return static_cast<char32_t>(towlower_l(towupper_l(wc, locale), locale));
}

}  // namespace

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (fold(next(a, i)) != fold(next(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace orvctl::base
