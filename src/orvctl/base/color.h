#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/env.h"

namespace orvctl::base {

enum class Color { kRed = 31, kGreen = 32, kBlue = 34, kMagenta = 35 };

// `text` wrapped in the colour's SGR sequence and a reset; plain `text` when colour is off.
std::string Paint(const Env& env, Color color, std::string_view text);

// Writes `text` in `color` to env.out, adding a line end when the text lacks one.
void PrintColored(const Env& env, Color color, std::string_view text);

}  // namespace orvctl::base
