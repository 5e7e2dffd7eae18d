#pragma once

#include <cstdint>
#include <string_view>

#include "orvctl/base/error.h"
#include "orvctl/yaml/yaml_value.h"

namespace orvctl::yaml {

// How decodeDirect ended.
enum class DirectOutcome : uint8_t {
  kDecoded,     // the value is in `out`
  kNoDocument,  // the input holds no document
  kNeedsGraph,  // the document uses what only the node graph handles: read it that way
};

// Decodes the first document of `source` straight from libyaml's events, without the node graph,
// when it is a mapping that uses nothing the graph is there for: no anchor, alias or tag, keys
// that are strings (so no merge key) and none twice in a mapping, nesting well below the limit.
// The value is the one readDocument and decodeDocument give. Fails as readDocument does, on a
// syntax error met before anything that needs the graph.
Result<DirectOutcome> decodeDirect(std::string_view source, Decoded& out);

}  // namespace orvctl::yaml
