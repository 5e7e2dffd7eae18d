#include "orvctl/base/ulid.h"

namespace orvctl::base {

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t kTextSize = 26;
// What a character outside the alphabet decodes to: all eight bits set, so that it marks the
// bits of its neighbours within their byte, as the service's own decoding does.
constexpr std::uint8_t kInvalid = 0xFF;

// Bit `index` of the 128-bit value counted from the most significant bit.
int bitAt(const std::array<std::uint8_t, 16>& bytes, int index) {
  return (bytes[index / 8] >> (7 - index % 8)) & 1;
}

// The first character carries the 3 most significant bits, each further one 5 bits.
int firstBit(size_t position) {
  return position == 0 ? 0 : 3 + 5 * (static_cast<int>(position) - 1);
}
int bitCount(size_t position) { return position == 0 ? 3 : 5; }

std::uint8_t decodeChar(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? kInvalid : static_cast<std::uint8_t>(at);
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
  std::array<std::uint8_t, 26> d{};
  for (size_t i = 0; i < kTextSize; ++i) d[i] = decodeChar(text[i]);
  // 26 characters hold 130 bits; the first may only use its low 3.
  if (d[0] > 7) return Fail("ulid: overflow when unmarshaling");
  // Each byte gathers the 5-bit groups that overlap it, every group shifted into place within
  // that byte; bits a group would carry past its byte's edge are dropped.
  auto b = [](unsigned value) { return static_cast<std::uint8_t>(value); };
  std::array<std::uint8_t, 16> bytes{
      b((d[0] << 5) | d[1]),
      b((d[2] << 3) | (d[3] >> 2)),
      b((d[3] << 6) | (d[4] << 1) | (d[5] >> 4)),
      b((d[5] << 4) | (d[6] >> 1)),
      b((d[6] << 7) | (d[7] << 2) | (d[8] >> 3)),
      b((d[8] << 5) | d[9]),
      b((d[10] << 3) | (d[11] >> 2)),
      b((d[11] << 6) | (d[12] << 1) | (d[13] >> 4)),
      b((d[13] << 4) | (d[14] >> 1)),
      b((d[14] << 7) | (d[15] << 2) | (d[16] >> 3)),
      b((d[16] << 5) | d[17]),
      b((d[18] << 3) | (d[19] >> 2)),
      b((d[19] << 6) | (d[20] << 1) | (d[21] >> 4)),
      b((d[21] << 4) | (d[22] >> 1)),
      b((d[22] << 7) | (d[23] << 2) | (d[24] >> 3)),
      b((d[24] << 5) | d[25]),
  };
  return Ulid(bytes);
}

}  // namespace orvctl::base
