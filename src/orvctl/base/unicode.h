#pragma once

#include <string>
#include <string_view>

namespace orvctl::base {

// Whether `cp` is printable as Go's strconv and unicode packages define it: a letter, mark,
// number, punctuation or symbol, or the ASCII space. Format characters such as U+200B, other
// spaces, controls, surrogates, private use and unassigned code points are not.
bool IsPrintable(char32_t cp);

// `text` with every code point mapped to its simple lower-case form by the Unicode tables
// ("ÄCME" -> "äcme"); bytes that are not valid UTF-8 are kept as they are.
std::string ToLowerUnicode(std::string_view text);

}  // namespace orvctl::base
