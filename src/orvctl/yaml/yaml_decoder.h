#pragma once

#include <cstddef>

#include "orvctl/base/error.h"
#include "orvctl/yaml/yaml_graph.h"
#include "orvctl/yaml/yaml_value.h"

namespace orvctl::yaml {

// The value of the document read into `graph`: a mapping, or null, with merge keys applied and
// aliases expanded.
// Fails on the first fatal problem (depth, excessive aliasing, a bad tag or merge) with
// "yaml: line N: ...", or with every collected type error at the end as
// "yaml: unmarshal errors:...".
// With `marks`, the marks of the value are kept there as well; on failure, `error_at` (when
// given) receives the place of the problem.
Result<Decoded> decodeDocument(const Graph& graph, size_t input_size, MarkTree* marks = nullptr,
                               Mark* error_at = nullptr);

}  // namespace orvctl::yaml
