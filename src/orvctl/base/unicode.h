#pragma once

#include <string>
#include <string_view>

namespace orvctl::base {

// Whether `cp` is printable as Go's strconv and unicode packages define it: a letter, mark,
// number, punctuation or symbol, or the ASCII space. Format characters such as U+200B, other
// spaces, controls, surrogates, private use and unassigned code points are not.
bool IsPrintable(char32_t cp);

// `c` under simple Unicode case folding: the one code point that stands for all the letters
// equal to `c` but for case ("K", "k" and the Kelvin sign all give "k"; "σ", "ς" and "Σ" give
// "σ"). The dotted capital I and the dotless small i stay themselves, as the Turkic mappings are
// no part of the simple folding. A value beyond U+10FFFF comes back as it is.
char32_t FoldCase(char32_t c);

// `text` with every code point mapped to its simple lower-case form by the Unicode tables
// ("ÄCME" -> "äcme"); bytes that are not valid UTF-8 are kept as they are.
std::string ToLowerUnicode(std::string_view text);

}  // namespace orvctl::base
