#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvctl::base {

// What is wrong with a UTF-8 sequence, in the order the checks find it.
enum class Utf8Fault {
  kNone,
  kBadLead,          // a byte that cannot start a sequence
  kTruncated,        // the text ends inside the sequence
  kBadContinuation,  // a following byte is not 10xxxxxx
  kOverlong,         // more bytes than the code point needs
  kOutOfRange,       // a surrogate or a code point above U+10FFFF
};

struct Utf8Char {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes taken by the sequence; the lead's width for a fault after it
  Utf8Fault fault = Utf8Fault::kNone;
};

// Decodes the sequence at the start of non-empty `text`.
Utf8Char DecodeUtf8(std::string_view text);

// Length of the valid UTF-8 sequence at the start of non-empty `text`, or 0 when it is not valid
// (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t ValidUtf8Length(std::string_view text);

// Whether all of `text` is valid UTF-8.
bool IsValidUtf8(std::string_view text);

// The offset of the first byte of `text` that starts no valid UTF-8 sequence, nullopt when all of
// `text` is valid UTF-8.
std::optional<std::size_t> InvalidUtf8Offset(std::string_view text);

// Whether `c` continues a sequence (10xxxxxx) rather than starting one.
inline bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code points of `text`, counted by the bytes that start a sequence; meant for text already
// known to be valid UTF-8.
std::size_t Utf8CodePoints(std::string_view text);

// Appends code point `cp` (at most U+10FFFF) encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace orvctl::base
