#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::base {

// A 128-bit identifier written as 26 characters of Crockford's base-32 alphabet. The default
// value is all zeros, the empty identifier.
class Ulid {
 public:
  Ulid() = default;
  explicit Ulid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // The 26-character upper-case text; "00000000000000000000000000" for the empty identifier.
  std::string String() const;
  // True for the all-zero identifier.
  bool IsZero() const;
  // The 16 bytes, most significant first.
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend auto operator<=>(const Ulid&, const Ulid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

// Parses the text form (either letter case). Fails with "ulid: bad data size when unmarshaling"
// unless `text` has 26 characters, and with "ulid: overflow when unmarshaling" when the first
// character is not one of 0 to 7. Other characters outside the alphabet are not refused: one
// odd identifier must not make a whole listing fail; such a character decodes to all bits set
// within the bytes its 5 bits fall in.
Result<Ulid> ParseUlid(std::string_view text);

}  // namespace orvctl::base
