#pragma once

#include <string>

#include "orvctl/json/json_value.h"

namespace orvctl::json {

// The JSON text by which enum, const and uniqueItems compare and print values: compact, object
// keys byte-sorted, every number rounded through a float64 and written as Go writes it, strings
// escaped as Go escapes them (<, > and & as \u003c, \u003e, \u0026). So 1 equals 1.0, and
// 9007199254740993 equals 9007199254740992.
std::string CanonicalJson(const JsonValue& value);
// The same, appended to `out`.
void AppendCanonicalJson(std::string& out, const JsonValue& value);

}  // namespace orvctl::json
