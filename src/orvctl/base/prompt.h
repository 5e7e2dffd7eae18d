#pragma once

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

// True when `answer`, trimmed, is "y" or "yes" in any letter case.
bool IsYes(std::string_view answer);

}  // namespace orvctl::base
