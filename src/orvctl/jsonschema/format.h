#pragma once

#include <string_view>

namespace orvctl::jsonschema {

// Tells whether a string has a named format.
using FormatCheck = bool (*)(std::string_view text);

// The checker of a known `format` value (date, time, date-time, hostname, email, idn-email, ipv4,
// ipv6, uri, uri-reference, iri, iri-reference, uri-template, uuid, regex, json-pointer,
// relative-json-pointer), or nullptr for a format we do not check, which always passes.
FormatCheck FindFormatCheck(std::string_view name);

}  // namespace orvctl::jsonschema
