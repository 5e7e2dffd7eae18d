#include "orvctl/base/base64.h"

#include <array>
#include <cstdint>
#include <vector>

#include <fmt/core.h>

namespace orvctl::base {

// Neither libcurl nor any other of our libraries exports a base-64 codec, so it lives here.

namespace {

constexpr std::string_view kStdAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::array<int, 256> reverseTable(std::string_view alphabet) {
  std::array<int, 256> table;
  table.fill(-1);
  for (size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  return table;
}

std::unexpected<Error> illegalAt(size_t position) {
  return Fail(fmt::format("illegal base64 data at input byte {}", position));
}

// Decodes `text`; with `padded` the text must come in groups of four with "=" filling the last.
Result<std::string> decode(std::string_view text, std::string_view alphabet, bool padded) {
  const auto table = reverseTable(alphabet);
  // Keep the input position of every symbol, so that errors name the byte of the original text.
  std::string symbols;
  std::vector<size_t> positions;
  for (size_t i = 0; i < text.size(); ++i) {
    if (padded && (text[i] == '\r' || text[i] == '\n')) continue;
    symbols.push_back(text[i]);
    positions.push_back(i);
  }
  size_t padding = 0;
  while (padding < symbols.size() && symbols[symbols.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return illegalAt(positions[symbols.size() - padding]);
  if (padded) {
    if (symbols.size() % 4 != 0) return illegalAt(symbols.empty() ? 0 : positions.back());
  }
  size_t data_len = symbols.size() - padding;
  if (data_len % 4 == 1) return illegalAt(positions[data_len - 1]);
  if (padded && padding > 0 && (data_len + padding) % 4 != 0) {
    return illegalAt(positions[data_len]);
  }

  std::string out;
  out.reserve(data_len * 3 / 4);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (size_t i = 0; i < data_len; ++i) {
    int value = table[static_cast<unsigned char>(symbols[i])];
    if (value < 0) return illegalAt(positions[i]);
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((accumulator >> bits) & 0xff));
    }
  }
  return out;
}

}  // namespace

std::string EncodeBase64(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t n = (static_cast<unsigned char>(data[i]) << 16) |
                      (static_cast<unsigned char>(data[i + 1]) << 8) |
                      static_cast<unsigned char>(data[i + 2]);
    out.push_back(kStdAlphabet[(n >> 18) & 63]);
    out.push_back(kStdAlphabet[(n >> 12) & 63]);
    out.push_back(kStdAlphabet[(n >> 6) & 63]);
    out.push_back(kStdAlphabet[n & 63]);
  }
  size_t rest = data.size() - i;
  if (rest > 0) {
    std::uint32_t n = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out.push_back(kStdAlphabet[(n >> 18) & 63]);
    out.push_back(kStdAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kStdAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::string> DecodeBase64(std::string_view text) { return decode(text, kStdAlphabet, true); }

Result<std::string> DecodeBase64Url(std::string_view text) {
  return decode(text, kUrlAlphabet, false);
}

}  // namespace orvctl::base
