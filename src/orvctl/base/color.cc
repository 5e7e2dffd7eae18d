/*
 * Colours text for a terminal and prints it as flushed lines.
 */
#include "orvctl/base/color.h"

#include <ostream>

#include <fmt/core.h>

namespace orvctl::base {

std::string Paint(const Env& env, Color color, std::string_view text) {
  if (!env.color) return std::string(text);
  return fmt::format("\x1b[{}m{}\x1b[0m", static_cast<int>(color), text);
}

void PrintColored(const Env& env, Color color, std::string_view text) {
  *env.out << Paint(env, color, text);
  // Looks at the unpainted text, because the painted form ends in the reset sequence.
  if (text.empty() || text.back() != '\n') *env.out << '\n';
  env.out->flush();
}

}  // namespace orvctl::base
