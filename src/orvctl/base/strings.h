#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvctl::base {

// `text` without leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string_view TrimSpace(std::string_view text);
// ASCII lower case.
std::string ToLower(std::string_view text);
bool EndsWith(std::string_view text, std::string_view suffix);
// Every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// Splits at every `sep`; an empty text gives one empty element.
std::vector<std::string> Split(std::string_view text, char sep);
// `text` in double quotes with quotes, backslashes and non-printable characters escaped.
std::string Quote(std::string_view text);

}  // namespace orvctl::base
