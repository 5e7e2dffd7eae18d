#pragma once

#include <string_view>

namespace orvctl::base {

// True when the UTF-8 texts `a` and `b` are equal under simple Unicode case folding ("K", "k"
// and the Kelvin sign are one letter). Bytes that are not valid UTF-8 only equal themselves.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace orvctl::base
