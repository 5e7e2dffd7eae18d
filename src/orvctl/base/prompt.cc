#include "orvctl/base/prompt.h"

#include <termios.h>
#include <unistd.h>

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

bool IsYes(std::string_view answer) {
  std::string a = ToLower(TrimSpace(answer));
  return a == "y" || a == "yes";
}

}  // namespace orvctl::base
