/*
 * Checks formatBytes against a table of counts on both sides of the unit steps, plus zero, a
 * negative count and the largest int64.
 */
#include "orvctl/files/format_bytes.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace orvctl::files {
namespace {

TEST(FormatBytes, ChoosesTheUnitBeforeRounding) {
  // The maximum, 2^63 - 1, divided by 2^60 rounds to 8.00.
  struct Case {
    std::int64_t count;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741824, "1.00 GB"},
      {std::int64_t{1} << 40, "1.00 TB"},
      {std::numeric_limits<std::int64_t>::max(), "8.00 EB"},
      {-5, "-5 B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(formatBytes(c.count), c.text);
  }
}

}  // namespace
}  // namespace orvctl::files
