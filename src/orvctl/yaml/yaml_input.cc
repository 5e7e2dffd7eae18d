#include "orvctl/yaml/yaml_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fmt/core.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orvctl/base/utf8.h"

namespace orvctl::yaml {

namespace {

// Node offsets and lengths are kept in 32 bits; stay well inside them.
constexpr size_t kMaxInputSize = size_t{1} << 30;

// Code points a YAML stream may carry: tab, line ends, printable ASCII, NEL, and the printable
// ranges above; C0 and C1 controls, DEL, surrogates, U+FFFE and U+FFFF are refused.
bool isAllowedCharacter(uint32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 ||
         (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether all eight bytes of `word` are printable ASCII (0x20 to 0x7E) or line feeds. Each mask
// is exact per byte (no carry crosses a byte), so a line feed cannot hide another control byte.
bool allPrintableAsciiOrLineFeed(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const uint64_t low = word & kLow7;
  const uint64_t below_space = ~(low + 0x60 * kOnes) & ~word;  // bytes below 0x20
  const uint64_t del = low + kOnes;                            // 0x7F, and 0xFF
  const uint64_t zero_if_line_feed = word ^ (0x0A * kOnes);
  const uint64_t line_feed = ~(((zero_if_line_feed & kLow7) + kLow7) | zero_if_line_feed);
  return ((word | del | (below_space & ~line_feed)) & kHighBits) == 0;
}

// Whether the sixteen bytes at `p` are all printable ASCII or line feeds.
bool sixteenPrintableOrLineFeed(const char* p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Compared as signed, bytes from 0x80 on are below the space too.
  const __m128i below_space = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
  const __m128i line_feed = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'));
  const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F));
  return _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(line_feed, below_space), del)) == 0;
#else
  uint64_t words[2];
  std::memcpy(words, p, sizeof words);
  return allPrintableAsciiOrLineFeed(words[0]) && allPrintableAsciiOrLineFeed(words[1]);
#endif
}

// Checks that `text` is well-formed UTF-8 made of allowed characters, before the parser sees it, so
// that each fault is named with its line. Runs of printable ASCII, most of any document, are
// passed sixteen or eight bytes at a time, line feeds included; the line is counted only for a
// fault.
Status checkCharacters(std::string_view text) {
  auto fail = [text](size_t at, std::string_view what) {
    auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    return Fail(fmt::format("yaml: line {}: {}", line, what));
  };
  for (size_t i = 0; i < text.size();) {
    if (i + 16 <= text.size() && sixteenPrintableOrLineFeed(text.data() + i)) {
      i += 16;
      continue;
    }
    if (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (allPrintableAsciiOrLineFeed(word)) {
        i += 8;
        continue;
      }
    }
    // The eight bytes that broke the run (a tab or a carriage return, say) are taken one at a
    // time, up to the first one beyond ASCII.
    const size_t run_end = std::min(text.size(), i + 8);
    while (i < run_end && static_cast<unsigned char>(text[i]) < 0x80) {
      if (!isAllowedCharacter(static_cast<unsigned char>(text[i]))) {
        return fail(i, "control characters are not allowed");
      }
      ++i;
    }
    if (i == run_end) continue;
    base::Utf8Char c = base::DecodeUtf8(text.substr(i));
    switch (c.fault) {
      case base::Utf8Fault::kNone:
        break;
      case base::Utf8Fault::kBadLead:
        return fail(i, "invalid leading UTF-8 octet");
      case base::Utf8Fault::kTruncated:
        return fail(i, "incomplete UTF-8 octet sequence");
      case base::Utf8Fault::kBadContinuation:
        return fail(i, "invalid trailing UTF-8 octet");
      case base::Utf8Fault::kOverlong:
        return fail(i, "invalid length of a UTF-8 sequence");
      case base::Utf8Fault::kOutOfRange:
        return fail(i, "invalid Unicode character");
    }
    if (!isAllowedCharacter(c.code_point)) return fail(i, "control characters are not allowed");
    i += c.length;
  }
  return Ok();
}

// UTF-16 text (after its byte order mark) as UTF-8.
Result<std::string> transcodeUTF16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  int line = 1;
  auto unit = [&](size_t at) -> uint32_t {
    uint32_t a = static_cast<unsigned char>(bytes[at]);
    uint32_t b = static_cast<unsigned char>(bytes[at + 1]);
    return big_endian ? (a << 8) | b : (b << 8) | a;
  };
  for (size_t i = 0; i < bytes.size();) {
    if (i + 2 > bytes.size()) {
      return Fail(fmt::format("yaml: line {}: incomplete UTF-16 character", line));
    }
    uint32_t c = unit(i);
    i += 2;
    if (c >= 0xDC00 && c <= 0xDFFF) {
      return Fail(fmt::format("yaml: line {}: unexpected low surrogate area", line));
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 > bytes.size()) {
        return Fail(fmt::format("yaml: line {}: incomplete UTF-16 surrogate pair", line));
      }
      uint32_t low = unit(i);
      if (low < 0xDC00 || low > 0xDFFF) {
        return Fail(fmt::format("yaml: line {}: expected low surrogate area", line));
      }
      i += 2;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    if (c == '\n') ++line;
    base::AppendUtf8(out, c);
  }
  return out;
}

}  // namespace

Result<Input> decodeInput(std::string_view bytes) {
  if (bytes.size() > kMaxInputSize) return Fail("yaml: input is too large");
  Input input;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    auto text = transcodeUTF16(bytes.substr(2), bytes[0] == '\xFE');
    if (!text) return Fail(text.error());
    input.transcoded = true;
    input.owned = std::move(*text);
  } else {
    input.borrowed = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  }
  if (auto ok = checkCharacters(input.text()); !ok) return Fail(ok.error());
  return input;
}

}  // namespace orvctl::yaml
