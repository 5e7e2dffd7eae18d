#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/env.h"

namespace orvctl::base {

// The longest answer line read from standard input. Real answers are a word, a number or a list
// of test numbers, a few hundred bytes at most; 64 KiB is far beyond any of them, and input
// without line ends (such as /dev/zero) is refused long before it could fill memory.
inline constexpr std::size_t kMaxAnswerLine = std::size_t{64} * 1024;

// The longest value read whole from standard input (a password, an API token or a secret's
// value). Keys and certificates are a few KiB; 1 MiB is far beyond any of them.
inline constexpr std::size_t kMaxInputValue = std::size_t{1} << 20;

// Reads one line from env.in without its line end; what was read before end of input or an
// error (often nothing; nothing at all for a line over kMaxAnswerLine) is the answer.
std::string ReadLine(const Env& env);

// Reads one whole line from env.in without its line end ("\r\n" or "\n"). Fails with "EOF"
// when input ends before a line end, even after some text, and with "answer line is longer than
// 65536 bytes" for a longer line.
Result<std::string> ReadWholeLine(const Env& env);

// As ReadLine, with echo turned off while reading when env.in is a terminal.
std::string ReadSecret(const Env& env);

// Prints `question` without a line end and reads one answer line.
std::string Ask(const Env& env, std::string_view question);

// One line of input without its line end; nullopt at end of input before any character. A last
// line without a line end still counts as a line. Fails for a line over kMaxAnswerLine.
Result<std::optional<std::string>> ReadLineOrEnd(const Env& env);

// A word answer: the single blank-separated word of one input line. Fails with "EOF" at end of
// input, "unexpected newline" for a blank line, "expected newline" when a second word follows,
// and as ReadLineOrEnd does for a line over kMaxAnswerLine.
Result<std::string> ReadWord(const Env& env);

// A number answer: a word answer that is a decimal integer (an optional sign, then digits). Fails
// as ReadWord does, or with "expected integer".
Result<std::int64_t> ReadNumber(const Env& env);

// True when `answer`, trimmed, is "y" or "yes" in any letter case.
bool IsYes(std::string_view answer);

// Whether `error` is the failure of a read that met the end of input ("EOF").
bool IsEndOfInput(const Error& error);

// Whether `error` is the failure of a read that met an answer line over kMaxAnswerLine. Such a
// read fails its question also where a failed read would take the default.
bool IsOverlongAnswer(const Error& error);

// Whether the end of input means that nobody is there to answer: questions are off in this run
// (env.no_questions), or standard input is not a terminal. A question that would take its
// default must then fail instead of guessing.
bool NobodyAnswers(const Env& env);

// Whether standard input has nothing more to read (or questions are off), found without taking
// anything from it.
bool InputEnded(const Env& env);

// The failure of `question` left unanswered: "no answer to \"<question>\": standard input has
// ended; <hint>", with env.no_questions in place of "standard input has ended" when it is set,
// and without "; <hint>" when `hint` is empty.
Error NoAnswer(const Env& env, std::string_view question, std::string_view hint);

// A value read from standard input in place of a command-line argument: at a terminal one line,
// read without echo after `prompt` on standard error; otherwise the whole input, up to
// kMaxInputValue bytes. At most one trailing line end ("\n" or "\r\n") is removed. Fails with
// "standard input holds more than 1048576 bytes" or, with questions off, as NoAnswer does.
Result<std::string> ReadInputValue(const Env& env, std::string_view prompt);

}  // namespace orvctl::base
