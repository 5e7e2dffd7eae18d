#include "orvctl/base/equal_fold.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace orvctl::base {

namespace {

// glibc's C.UTF-8 carries the Unicode case mappings whatever locale the process runs in; it is
// opened once and kept for the process.
locale_t unicodeLocale() {
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// Decodes the code point at `text[i]` and advances `i`; an invalid byte comes back as
// 0x110000 + byte, a value no code point has, so that it only equals the same byte.
char32_t next(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<std::uint8_t>(text[k]); };
  std::uint8_t b0 = byte(i);
  size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 1) {
    ++i;
    return b0;
  }
  if (length == 0 || i + length > text.size()) {
    ++i;
    return 0x110000 + b0;
  }
  char32_t cp = b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0x110000 + b0;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0x110000 + b0;
  }
  i += length;
  return cp;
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
