#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::yaml {

// An ASCII digit; std::isdigit would depend on the locale.
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The input as the parser gets it: UTF-8 without a byte order mark.
struct Input {
  bool transcoded = false;
  std::string owned;          // the text when the input was UTF-16
  std::string_view borrowed;  // the text otherwise, a part of the caller's bytes

  // A view computed on demand: a view of `owned` taken earlier would dangle once the Input is
  // moved, since short strings live inside the object.
  std::string_view text() const { return transcoded ? std::string_view(owned) : borrowed; }
};

// The input as UTF-8 without a byte order mark: UTF-16 (by its mark) transcoded, a UTF-8 mark
// dropped. Fails with "yaml: ..." when it is too large, its encoding is broken or it holds
// characters YAML does not admit.
Result<Input> decodeInput(std::string_view bytes);

}  // namespace orvctl::yaml
