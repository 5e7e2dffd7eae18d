#include "orvctl/base/prompt.h"

#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <istream>
#include <ostream>

#include "orvctl/base/strings.h"

namespace orvctl::base {

std::string ReadLine(const Env& env) {
  std::string line;
  if (env.in == nullptr) return line;
  std::getline(*env.in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Result<std::string> ReadWholeLine(const Env& env) {
  std::string line;
  if (env.in == nullptr) return Fail("EOF");
  std::getline(*env.in, line);
  // getline stops at end of input too; only a line end it consumed makes the line whole.
  if (env.in->fail() || env.in->eof()) return Fail("EOF");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ReadSecret(const Env& env) {
  if (!env.stdin_is_terminal || env.in_fd < 0) return ReadLine(env);
  termios saved{};
  bool restore = tcgetattr(env.in_fd, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(env.in_fd, TCSAFLUSH, &quiet);
  }
  std::string line = ReadLine(env);
  if (restore) {
    tcsetattr(env.in_fd, TCSAFLUSH, &saved);
    // The user's Enter was not echoed; end the prompt line ourselves.
    *env.out << '\n';
    env.out->flush();
  }
  return line;
}

std::string Ask(const Env& env, std::string_view question) {
  *env.out << question;
  env.out->flush();
  return ReadLine(env);
}

std::optional<std::string> ReadLineOrEnd(const Env& env) {
  if (env.in == nullptr) return std::nullopt;
  std::string line;
  if (!std::getline(*env.in, line) && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

Result<std::string> ReadWord(const Env& env) {
  std::optional<std::string> line = ReadLineOrEnd(env);
  if (!line) return Fail("EOF");
  constexpr std::string_view kBlanks = " \t\v\f";
  std::string_view rest = *line;
  std::size_t start = rest.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return Fail("unexpected newline");
  rest.remove_prefix(start);
  std::size_t end = rest.find_first_of(kBlanks);
  std::string_view word = rest.substr(0, end);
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
  if (digits.starts_with('-') && word->starts_with('+')) return Fail("expected integer");
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return Fail("expected integer");
  }
  return value;
}

bool IsYes(std::string_view answer) {
  std::string a = ToLower(TrimSpace(answer));
  return a == "y" || a == "yes";
}

}  // namespace orvctl::base
