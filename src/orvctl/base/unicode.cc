// The one libunistring adapter: Unicode character classes and case mapping.
#include "orvctl/base/unicode.h"

#include <unicase.h>
#include <unictype.h>

#include "orvctl/base/utf8.h"

namespace orvctl::base {

bool IsPrintable(char32_t cp) {
  if (cp == U' ') return true;
  // Letters, marks, numbers, punctuation and symbols; all other categories (C* and Z*) are not.
  static const uc_general_category_t kPrintable = uc_general_category_or(
      uc_general_category_or(uc_general_category_or(UC_CATEGORY_L, UC_CATEGORY_M),
                             uc_general_category_or(UC_CATEGORY_N, UC_CATEGORY_P)),
      UC_CATEGORY_S);
  return uc_is_general_category(static_cast<ucs4_t>(cp), kPrintable);
}

char32_t FoldCase(char32_t c) {
  if (c > 0x10FFFF) return c;
  // The dotted capital I and the dotless small i: their case mappings lead to the ASCII i, from
  // which simple folding keeps them apart.
  if (c == U'\u0130' || c == U'\u0131') return c;
  // Upper then lower case maps every member of a folding orbit (s, S, long s) to one letter.
  auto uc = static_cast<ucs4_t>(c);
  return static_cast<char32_t>(uc_tolower(uc_toupper(uc)));
}

std::string ToLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    Utf8Char c = DecodeUtf8(text);
    if (c.fault != Utf8Fault::kNone) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    // uc_tolower is the simple (one code point to one) mapping, independent of any locale.
    AppendUtf8(out, static_cast<char32_t>(uc_tolower(static_cast<ucs4_t>(c.code_point))));
    text.remove_prefix(c.length);
  }
  return out;
}

}  // namespace orvctl::base
