#pragma once

#include "orvctl/base/error.h"
#include "orvctl/jsonschema/regex.h"

namespace orvctl::schema {

// The patterns that recognise placeholders such as [[attributes.Host]] in document values, one
// per family. No operation replaces placeholders; the validator treats them as ordinary text.
struct PlaceholderPatterns {
  jsonschema::Regex any;          // [[...]]
  jsonschema::Regex defaults;     // [[defaults.<key>]]
  jsonschema::Regex input;        // [[input.<key>]]
  jsonschema::Regex attributes;   // [[attributes.<key>]]
  jsonschema::Regex secrets;      // [[secrets.<key>]]
  jsonschema::Regex reservation;  // [[reservation.<key>]]
  jsonschema::Regex storage;      // [[storage.<name>]], the group capturing the shortest name
};

// Compiles the patterns, once per process; later calls return the first outcome. Fails only if
// a pattern does not compile.
Status CompilePlaceholderPatterns();

// The compiled patterns; nullptr unless CompilePlaceholderPatterns has succeeded.
const PlaceholderPatterns* Placeholders();

}  // namespace orvctl::schema
