#pragma once

#include <string>
#include <string_view>

#include "orvctl/json/json_value.h"

namespace orvctl::json {

// Text written the way Go's encoding/json writes it, so that our JSON output and the values our
// messages quote match byte for byte what the service side produces.

// Appends `text` to `out` as a JSON string literal, quotes included: " and \ escaped, \n, \r and
// \t short, other controls and <, > and & as \u00xx, U+2028 and U+2029 escaped, and each byte of
// invalid UTF-8 as \ufffd. Never fails.
void AppendGoJsonString(std::string& out, std::string_view text);
// `text` as a JSON string literal, as AppendGoJsonString writes it.
std::string GoJsonQuote(std::string_view text);

// A finite float64 with its shortest round-trip digits, plain for 1e-6 <= |x| < 1e21, else
// "1e+21" / "1e-7"; -0 stays "-0". The caller keeps NaN and infinities out.
std::string FormatGoFloat(double value);

// The JSON number `literal` rounded to a float64 and written by FormatGoFloat ("1.50" -> "1.5",
// "9007199254740993" -> "9007199254740992"); a literal beyond the float64 range has no float
// form and stays as it is.
std::string GoFloatText(std::string_view literal);

// The text of `value` as Go's encoding/json writes it: members in their order, strings as
// AppendGoJsonString writes them, numbers as their literal. Compact when `indent` is negative,
// else one member or element a line, indented by `indent` spaces a level, "key": value, and
// empty containers as {} and [] (Go's MarshalIndent with an empty prefix).
std::string WriteGoJson(const JsonValue& value, int indent = -1);

}  // namespace orvctl::json
