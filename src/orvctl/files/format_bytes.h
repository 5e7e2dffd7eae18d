#pragma once

#include <cstdint>
#include <string>

namespace orvctl::files {

// A byte count for people, base 1024: "512 B" below 1024, else two decimals and the largest
// unit of K, M, G, T, P, E that the whole count reaches ("1.50 KB"). The unit is chosen before
// rounding, so 1048575 is "1024.00 KB".
std::string formatBytes(std::int64_t count);

}  // namespace orvctl::files
