/*
 * Builds the text of a wrapping error before moving the cause into it.
 */
#include "orvctl/base/error.h"

namespace orvctl {

Error Wrap(std::string_view prefix, Error cause) {
  std::string message(prefix);
  message += ": ";
  message += cause.message();
  return Error(std::move(message), std::move(cause));
}

}  // namespace orvctl
