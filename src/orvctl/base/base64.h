#pragma once

#include <string>
#include <string_view>

#include "orvctl/base/error.h"

namespace orvctl::base {

// Standard base-64 text (with padding) of `data`.
std::string EncodeBase64(std::string_view data);

// The bytes of standard base-64 text with padding; line ends are skipped. Fails with
// "illegal base64 data at input byte N" for anything else.
Result<std::string> DecodeBase64(std::string_view text);

// The bytes of URL-safe base-64 text, padding optional (the segments of a JSON Web Token).
// Fails with "illegal base64 data at input byte N".
Result<std::string> DecodeBase64Url(std::string_view text);

}  // namespace orvctl::base
