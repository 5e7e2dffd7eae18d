#pragma once

#include "orvctl/base/error.h"
#include "orvctl/schema/regex.h"

namespace orvctl::schema {

// The patterns that recognise placeholders such as [[attributes.Host]] in document values, one
// per family. No operation replaces placeholders; the validator treats them as ordinary text.
struct PlaceholderPatterns {
  Regex any;          // [[...]]
  Regex defaults;     // [[defaults.<key>]]
  Regex input;        // [[input.<key>]]
  Regex attributes;   // [[attributes.<key>]]
  Regex secrets;      // [[secrets.<key>]]
  Regex reservation;  // [[reservation.<key>]]
  Regex storage;      // [[storage.<name>]], the group capturing the shortest name
};

// Compiles the patterns, once per process; later calls return the first outcome. Fails only if
// a pattern does not compile.
Status CompilePlaceholderPatterns();

// The compiled patterns; nullptr unless CompilePlaceholderPatterns has succeeded.
const PlaceholderPatterns* Placeholders();

}  // namespace orvctl::schema
