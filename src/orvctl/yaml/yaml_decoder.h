#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "orvctl/base/error.h"
#include "orvctl/yaml/yaml_graph.h"
#include "orvctl/yaml/yaml_value.h"

namespace orvctl::yaml {

// The value of the document read into `graph`: a mapping, or null, with merge keys applied and
// aliases expanded. Its strings point into `graph` and into `owned`, which must outlive it.
// Fails on the first fatal problem (depth, excessive aliasing, a bad tag or merge) with
// "yaml: line N: ...", or with every collected type error at the end as
// "yaml: unmarshal errors:...".
Result<Value> decodeDocument(const Graph& graph, size_t input_size, std::deque<std::string>& owned);

}  // namespace orvctl::yaml
