#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/env.h"

namespace orvctl::base {

// Reads one line from env.in without its line end; what was read before end of input or an
// error (often nothing) is the answer.
std::string ReadLine(const Env& env);

// Reads one whole line from env.in without its line end ("\r\n" or "\n"). Fails with "EOF"
// when input ends before a line end, even after some text.
Result<std::string> ReadWholeLine(const Env& env);

// As ReadLine, with echo turned off while reading when env.in is a terminal.
std::string ReadSecret(const Env& env);

// Prints `question` without a line end and reads one answer line.
std::string Ask(const Env& env, std::string_view question);

// One line of input without its line end; nullopt at end of input before any character. A last
// line without a line end still counts as a line.
std::optional<std::string> ReadLineOrEnd(const Env& env);

// A word answer: the single blank-separated word of one input line. Fails with "EOF" at end of
// input, "unexpected newline" for a blank line and "expected newline" when a second word follows.
Result<std::string> ReadWord(const Env& env);

// A number answer: a word answer that is a decimal integer (an optional sign, then digits). Fails
// as ReadWord does, or with "expected integer".
Result<std::int64_t> ReadNumber(const Env& env);

// True when `answer`, trimmed, is "y" or "yes" in any letter case.
bool IsYes(std::string_view answer);

}  // namespace orvctl::base
