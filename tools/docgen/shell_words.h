#pragma once

#include <string>
#include <string_view>

namespace orvctl::docgen {

// `text` as one word for sh, bash and zsh: in single quotes, a quote inside written as '\''.
std::string ShQuote(std::string_view text);

// `text` as one word for fish: in single quotes, with quotes and backslashes escaped.
std::string FishQuote(std::string_view text);

// `text` with every character that is not a letter or digit replaced by "_", for function names.
std::string Identifier(std::string_view text);

}  // namespace orvctl::docgen
