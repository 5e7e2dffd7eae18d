// The two ways a YAML document becomes a value: decoded straight from the parser's events, or
// read into the node graph and decoded from there. Wherever the direct way takes a document, it
// must give exactly the graph's value, and a syntax error it meets must be the graph's error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvctl/yaml/yaml_decoder.h"
#include "orvctl/yaml/yaml_direct.h"
#include "orvctl/yaml/yaml_graph.h"
#include "orvctl/yaml/yaml_input.h"
#include "tests/fuzz/json_same.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvctl::yaml;
  auto input = decodeInput(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!input) return 0;
  std::string_view text = input->text();
  Decoded direct;
  auto outcome = decodeDirect(text, direct);
  if (outcome && *outcome == DirectOutcome::kNeedsGraph) return 0;
  auto graph = readDocument(text);
  if (!outcome) {
    if (graph || graph.error().message() != outcome.error().message()) std::abort();
    return 0;
  }
  if (!graph) std::abort();
  if (*outcome == DirectOutcome::kNoDocument) {
    if (graph->has_value()) std::abort();
    return 0;
  }
  if (!graph->has_value()) std::abort();
  auto decoded = decodeDocument(**graph, text.size());
  if (!decoded || !orvctl::fuzz::SameValue(direct.value, decoded->value) ||
      direct.may_hold_unencodable != decoded->may_hold_unencodable) {
    std::abort();
  }
  return 0;
}
