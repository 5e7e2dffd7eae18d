/*
 * Compiles a pattern once and then matches texts against the stored RE2 object. Compile calls the
 * private constructor only after RE2 has accepted the pattern, so the Regex it returns holds a
 * usable expression.
 */
#include "orvctl/jsonschema/regex.h"

#include <re2/re2.h>

namespace orvctl::jsonschema {

Regex::Regex(std::string pattern, std::unique_ptr<re2::RE2> re)
    : pattern_(std::move(pattern)), re_(std::move(re)) {}
// Defaulted here, not in the header: unique_ptr needs the complete RE2 type to delete it.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::Compile(std::string_view pattern) {
  re2::RE2::Options options;
  // RE2 otherwise writes its complaints to stderr; the caller reports the error itself.
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) return Fail(re->error());
  return Regex(std::string(pattern), std::move(re));
}

bool Regex::Search(std::string_view text) const {
  return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

bool Regex::FullMatch(std::string_view text) const {
  return re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

}  // namespace orvctl::jsonschema
