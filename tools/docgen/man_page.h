#pragma once

#include <string>
#include <string_view>

#include "orvctl/cli/parser.h"

namespace orvctl::docgen {

struct ManPageSettings {
  std::string version;   // shown in the page's footer
  std::string docs_url;  // the online documentation, under SEE ALSO
};

// Text made safe for a roff line: backslashes and hyphens escaped, a leading "." or "'" kept from
// being read as a request, double quotes written as \(dq so that macro arguments keep them.
std::string RoffText(std::string_view text);

// The page orvctl(1) in man(7) format, with one subsection per command of `program`.
std::string ManPage(const cli::Program& program, const ManPageSettings& settings);

}  // namespace orvctl::docgen
