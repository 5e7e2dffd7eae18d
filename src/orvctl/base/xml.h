#pragma once

#include <string>
#include <string_view>

namespace orvctl::base {

// Where escaped text goes in an XML document.
enum class XmlPlace { kText, kAttribute };

// `text` for XML 1.0 content or a double-quoted attribute value: &, < and > as entities, " too
// in attributes, line ends and tabs in attributes as character references (so that readers do
// not fold them into blanks), a carriage return always as one, and characters XML 1.0 cannot hold
// (other controls, U+FFFE, U+FFFF, bytes that are not valid UTF-8) as U+FFFD.
std::string XmlEscape(std::string_view text, XmlPlace place);

}  // namespace orvctl::base
