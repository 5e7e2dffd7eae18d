#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace re2 {
class RE2;
}

namespace orvctl::jsonschema {

// A compiled regular expression in Go/RE2 syntax (no look-around, no back-references; \d, \w
// and \s are ASCII). The one adapter over RE2.
class Regex {
 public:
  // The compiled `pattern`; fails with RE2's reason when it is not a valid expression.
  static Result<Regex> Compile(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // True when the expression matches somewhere in `text` (unanchored search).
  bool Search(std::string_view text) const;
  // True when the expression matches the whole of `text`.
  bool FullMatch(std::string_view text) const;
  // The source text as compiled.
  const std::string& pattern() const { return pattern_; }

 private:
  Regex(std::string pattern, std::unique_ptr<re2::RE2> re);
  std::string pattern_;
  std::unique_ptr<re2::RE2> re_;
};

}  // namespace orvctl::jsonschema
