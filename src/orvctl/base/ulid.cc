#include "orvctl/base/ulid.h"

namespace orvctl::base {

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t kTextSize = 26;

// Bit `index` of the 128-bit value counted from the most significant bit.
int bitAt(const std::array<std::uint8_t, 16>& bytes, int index) {
  return (bytes[index / 8] >> (7 - index % 8)) & 1;
}

void setBit(std::array<std::uint8_t, 16>& bytes, int index) {
  bytes[index / 8] |= static_cast<std::uint8_t>(1u << (7 - index % 8));
}

// The first character carries the 3 most significant bits, each further one 5 bits.
int firstBit(size_t position) {
  return position == 0 ? 0 : 3 + 5 * (static_cast<int>(position) - 1);
}
int bitCount(size_t position) { return position == 0 ? 3 : 5; }

int decodeChar(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string Ulid::String() const {
  std::string text(kTextSize, '0');
  for (size_t i = 0; i < kTextSize; ++i) {
    int value = 0;
    for (int b = 0; b < bitCount(i); ++b) value = (value << 1) | bitAt(bytes_, firstBit(i) + b);
    text[i] = kAlphabet[static_cast<size_t>(value)];
  }
  return text;
}

bool Ulid::IsZero() const {
  for (auto b : bytes_) {
    if (b != 0) return false;
  }
  return true;
}

Result<Ulid> ParseUlid(std::string_view text) {
  if (text.size() != kTextSize) return Fail("ulid: bad data size when unmarshaling");
  // 26 characters hold 130 bits; the first may only use its low 3.
  if (text[0] > '7') return Fail("ulid: overflow when unmarshaling");
  std::array<std::uint8_t, 16> bytes{};
  for (size_t i = 0; i < kTextSize; ++i) {
    int value = decodeChar(text[i]);
    if (value < 0) return Fail("ulid: invalid characters when unmarshaling");
    for (int b = 0; b < bitCount(i); ++b) {
      if ((value >> (bitCount(i) - 1 - b)) & 1) setBit(bytes, firstBit(i) + b);
    }
  }
  return Ulid(bytes);
}

}  // namespace orvctl::base
