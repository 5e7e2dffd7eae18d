#include "orvctl/base/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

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

// Decodes `text`; with `padded` the text must come in groups of four with "=" filling the last,
// and line ends are skipped. Errors name the byte of `text` where the fault is. The text is
// walked in place, without a copy: it may be a picture of several megabytes.
Result<std::string> decode(std::string_view text, std::string_view alphabet, bool padded) {
  static const auto kStdTable = reverseTable(kStdAlphabet);
  static const auto kUrlTable = reverseTable(kUrlAlphabet);
  const auto& table = alphabet == kStdAlphabet ? kStdTable : kUrlTable;
  auto skipped = [padded](char c) { return padded && (c == '\r' || c == '\n'); };
  std::size_t symbols = text.size();
  if (padded) symbols -= std::count_if(text.begin(), text.end(), skipped);
  // From the end: the run of "=" (and where it begins), and the last symbol before it.
  std::size_t padding = 0, first_pad = 0, last_symbol = 0, last_data = 0;
  bool seen_symbol = false;
  for (std::size_t j = text.size(); j-- > 0;) {
    if (skipped(text[j])) continue;
    if (!seen_symbol) last_symbol = j;
    seen_symbol = true;
    if (text[j] != '=') {
      last_data = j;
      break;
    }
    ++padding;
    first_pad = j;
  }
  if (padding > 2) return illegalAt(first_pad);
  if (padded && symbols % 4 != 0) return illegalAt(symbols == 0 ? 0 : last_symbol);
  std::size_t data_len = symbols - padding;
  if (data_len % 4 == 1) return illegalAt(last_data);
  if (padded && padding > 0 && (data_len + padding) % 4 != 0) return illegalAt(first_pad);

  std::string out(data_len * 3 / 4, '\0');
  char* next = out.data();
  std::uint32_t accumulator = 0;
  int bits = 0;
  std::size_t decoded = 0;
  for (std::size_t i = 0; decoded < data_len; ++i) {
    if (skipped(text[i])) continue;
    int value = table[static_cast<unsigned char>(text[i])];
    if (value < 0) return illegalAt(i);
    ++decoded;
    accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *next++ = static_cast<char>((accumulator >> bits) & 0xff);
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
