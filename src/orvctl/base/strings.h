#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvctl::base {

// `text` without leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string_view TrimSpace(std::string_view text);
// Whether `text` holds a C0 control character (tab and line ends included) or DEL.
bool HasControlCharacter(std::string_view text);
// ASCII lower case.
std::string ToLower(std::string_view text);
bool EndsWith(std::string_view text, std::string_view suffix);
// Every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// Splits at every `sep`; an empty text gives one empty element.
std::vector<std::string> Split(std::string_view text, char sep);
// `text` in double quotes with quotes, backslashes and non-printable characters escaped as Go's
// %q escapes them: "\n", "\x1b", "\u200b", and "\xff" for a byte that is not valid UTF-8.
std::string Quote(std::string_view text);
// `text` as it may reach a terminal: C0 and C1 control characters and DEL other than line ends
// and tabs, and bytes that are not valid UTF-8, shown as "\x1b" or "\u009b"; everything else,
// a backslash included, as it is. Text that came from the service or from a repository goes
// through this before it is printed, so that it cannot move the cursor, retitle the window or
// write the clipboard.
std::string ShowControls(std::string_view text);
// `text` as ShowControls shows it, with line ends and tabs shown too ("\x0a", "\x0d", "\x09"):
// for a name or a value placed inside a line of output, which must neither end that line nor
// start another (a line that a CI runner would read as a command).
std::string ShowControlsInLine(std::string_view text);

}  // namespace orvctl::base
