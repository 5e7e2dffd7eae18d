#include "orvctl/files/format_bytes.h"

#include <fmt/core.h>

namespace orvctl::files {

std::string formatBytes(std::int64_t count) {
  constexpr std::int64_t kUnit = 1024;
  if (count < kUnit) return fmt::format("{} B", count);
  constexpr char kUnits[] = "KMGTPE";
  std::int64_t divisor = kUnit;
  int unit = 0;
  // At most five steps: the largest int64 is below 8 EiB.
  for (std::int64_t n = count / kUnit; n >= kUnit; n /= kUnit) {
    divisor *= kUnit;
    ++unit;
  }
  return fmt::format("{:.2f} {}B", static_cast<double>(count) / static_cast<double>(divisor),
                     kUnits[unit]);
}

}  // namespace orvctl::files
