/*
 * Turns what arrives on env.in into answers: whole lines, words, numbers, secrets and piped
 * values. The line readers all go through readRawLine and differ in what they make of its three
 * outcomes: a line, the end of input or an overlong line. ReadLineOrEnd passes all three on,
 * ReadWord and ReadNumber narrow its line step by step, and ReadLine folds both failures into an
 * empty answer. Piped input in ReadInputValue goes around this path and is read in blocks. Callers
 * tell failures apart by message text alone, through IsEndOfInput and IsOverlongAnswer.
 */
#include "orvctl/base/prompt.h"

#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <functional>
#include <istream>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/strings.h"

namespace orvctl::base {

namespace {

// IsEndOfInput compares the whole message with this text, so an error that wraps it in more words
// is no longer recognised.
constexpr std::string_view kEndOfInput = "EOF";
// Formatted with kMaxAnswerLine both where the failure is made and in IsOverlongAnswer; the two
// calls must stay alike or the comparison fails.
constexpr std::string_view kOverlong = "answer line is longer than {} bytes";

struct RawLine {
  std::string text;    // without the line end
  bool ended = false;  // a line end was read
};

// One line of env.in, read a character at a time so that no more than kMaxAnswerLine bytes are
// ever held; nullopt at end of input before any character, and with questions off.
Result<std::optional<RawLine>> readRawLine(const Env& env) {
  // Questions turned off look like the end of input, and nothing is taken from the stream.
  if (env.in == nullptr || !env.no_questions.empty()) return std::nullopt;
  RawLine line;
  char c = 0;
  bool any = false;
  while (env.in->get(c)) {
    any = true;
    if (c == '\n') {
      line.ended = true;
      break;
    }
    // One byte more is room for the "\r" of a "\r\n" line end.
    if (line.text.size() > kMaxAnswerLine || (line.text.size() == kMaxAnswerLine && c != '\r')) {
      // With 65536 bytes held, a "\r" is still taken; after it only "\n" or the end of input is
      // accepted. The rest of a refused line stays in the stream, so the next read would start in
      // the middle of it.
      return Fail(fmt::format(kOverlong, kMaxAnswerLine));
    }
    line.text += c;
  }
  // An empty line ("\n") has set `any` and is returned as a line; testing for empty text here
  // would confuse it with the end of input.
  if (!any) return std::nullopt;
  // Also applies without a "\n": "y\r" at the end of input gives "y". Only one "\r" goes, which
  // brings the text back within kMaxAnswerLine.
  if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
  return line;
}

// Runs `read` with echo off when env.in is a terminal, ending the prompt line on `echo_to`
// afterwards since the user's Enter was not echoed.
template <class T>
T withoutEcho(const Env& env, std::ostream& echo_to, const std::function<T()>& read) {
  if (!env.stdin_is_terminal || env.in_fd < 0) return read();
  termios saved{};
  bool restore = tcgetattr(env.in_fd, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSANOW, not TCSAFLUSH: an answer typed ahead of the prompt is kept, not thrown away.
    tcsetattr(env.in_fd, TCSANOW, &quiet);
  }
  T value = read();
  if (restore) {
    tcsetattr(env.in_fd, TCSANOW, &saved);
    echo_to << '\n';
    echo_to.flush();
  }
  return value;
}

}  // namespace

std::string ReadLine(const Env& env) {
  auto line = readRawLine(env);
  if (!line || !*line) return "";
  return std::move((*line)->text);
}

Result<std::string> ReadWholeLine(const Env& env) {
  auto line = readRawLine(env);
  if (!line) return Fail(line.error());
  // Only a line end makes the line whole.
  if (!*line || !(*line)->ended) return Fail(std::string(kEndOfInput));
  return std::move((*line)->text);
}

std::string ReadSecret(const Env& env) {
  return withoutEcho<std::string>(env, *env.out, [&env] { return ReadLine(env); });
}

std::string Ask(const Env& env, std::string_view question) {
  *env.out << question;
  // The question has no line end, so without the flush it could sit in the buffer while the read
  // waits.
  env.out->flush();
  return ReadLine(env);
}

Result<std::optional<std::string>> ReadLineOrEnd(const Env& env) {
  auto line = readRawLine(env);
  if (!line) return Fail(line.error());
  if (!*line) return std::optional<std::string>();
  return std::optional<std::string>(std::move((*line)->text));
}

Result<std::string> ReadWord(const Env& env) {
  auto line = ReadLineOrEnd(env);
  if (!line) return Fail(line.error());
  if (!*line) return Fail(std::string(kEndOfInput));
  // No "\r" or "\n" here: readRawLine has already taken the line end off.
  constexpr std::string_view kBlanks = " \t\v\f";
  std::string_view rest = **line;
  std::size_t start = rest.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return Fail("unexpected newline");
  rest.remove_prefix(start);
  std::size_t end = rest.find_first_of(kBlanks);
  std::string_view word = rest.substr(0, end);
  // Blanks after the word are fine, a second word is not: "42  " has nothing after index 2, while
  // "1 2" finds the "2" and fails.
  if (end != std::string_view::npos &&
      rest.find_first_not_of(kBlanks, end) != std::string_view::npos) {
    return Fail("expected newline");
  }
  return std::string(word);
}

Result<std::int64_t> ReadNumber(const Env& env) {
  Result<std::string> word = ReadWord(env);
  if (!word) return Fail(word.error());
  std::string_view digits = *word;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // from_chars takes a leading "-" but no "+", hence the removal above. That would turn "+-1" into
  // a valid "-1", so the original word is checked as well.
  if (digits.starts_with('-') && word->starts_with('+')) return Fail("expected integer");
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that does not fit, so "1.5" parses as 1 with `end` at
  // the "."; only a word used up to its last character counts. Overflow shows in `ec`.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return Fail("expected integer");
  }
  return value;
}

bool IsYes(std::string_view answer) {
  std::string a = ToLower(TrimSpace(answer));
  return a == "y" || a == "yes";
}

bool IsEndOfInput(const Error& error) { return error.message() == kEndOfInput; }

bool IsOverlongAnswer(const Error& error) {
  return error.message() == fmt::format(kOverlong, kMaxAnswerLine);
}

bool NobodyAnswers(const Env& env) { return !env.no_questions.empty() || !env.stdin_is_terminal; }

bool InputEnded(const Env& env) {
  if (env.in == nullptr || !env.no_questions.empty()) return true;
  // At a terminal or an open pipe, peek waits until there is a byte to see or the input ends.
  return env.in->peek() == std::istream::traits_type::eof();
}

Error NoAnswer(const Env& env, std::string_view question, std::string_view hint) {
  std::string_view why =
      env.no_questions.empty() ? std::string_view("standard input has ended") : env.no_questions;
  if (hint.empty()) return Error(fmt::format("no answer to \"{}\": {}", question, why));
  return Error(fmt::format("no answer to \"{}\": {}; {}", question, why, hint));
}

Result<std::string> ReadInputValue(const Env& env, std::string_view prompt) {
  if (!env.no_questions.empty()) return Fail(NoAnswer(env, prompt, ""));
  if (env.stdin_is_terminal) {
    *env.err << prompt;
    env.err->flush();
    return withoutEcho<std::string>(env, *env.err, [&env] { return ReadLine(env); });
  }
  std::string value;
  if (env.in != nullptr) {
    char buffer[8192];
    // The last, short read fails but still delivers bytes, hence the gcount test: 10000 bytes
    // arrive as 8192, then 1808, then 0, which ends the loop.
    while (env.in->read(buffer, sizeof buffer) || env.in->gcount() > 0) {
      value.append(buffer, static_cast<std::size_t>(env.in->gcount()));
      // Checked per block, so at most one block beyond the cap is held. A trailing line end counts
      // too, since it is removed only afterwards.
      if (value.size() > kMaxInputValue) {
        return Fail(fmt::format("standard input holds more than {} bytes", kMaxInputValue));
      }
    }
  }
  // The longer ending is tested first; the "\n" branch alone would leave the "\r" in the value.
  if (value.ends_with("\r\n")) {
    value.resize(value.size() - 2);
  } else if (value.ends_with('\n')) {
    value.pop_back();
  }
  return value;
}

}  // namespace orvctl::base
