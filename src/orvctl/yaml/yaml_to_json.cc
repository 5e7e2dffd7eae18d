#include "orvctl/yaml/yaml_to_json.h"

#include <string>
#include <string_view>
#include <utility>

#include "orvctl/yaml/yaml_decoder.h"
#include "orvctl/yaml/yaml_direct.h"
#include "orvctl/yaml/yaml_graph.h"
#include "orvctl/yaml/yaml_input.h"
#include "orvctl/yaml/yaml_value.h"

namespace orvctl::yaml {

namespace {

// The conversion runs in steps, each in its own file: yaml_input checks the encoding and the
// characters; yaml_direct decodes most documents straight from libyaml's events (yaml_events),
// and for the others yaml_graph reads the events into nodes and yaml_decoder turns the nodes into
// the value; both resolve scalars by yaml_scalar; yaml_value checks that JSON can hold the value
// and gives its JSON forms.
Result<Decoded> decode(std::string_view text) {
  Decoded direct;
  auto outcome = yaml::decodeDirect(text, direct);
  if (!outcome) return Fail(outcome.error());
  // No document at all (empty input, only comments): the empty mapping.
  if (*outcome == DirectOutcome::kNoDocument) return Decoded{json::JsonValue::EmptyObject(true)};
  if (*outcome == DirectOutcome::kDecoded) return direct;
  // Anchors, aliases, tags, merge keys, keys that are not strings or come twice: the node graph.
  auto graph = yaml::readDocument(text);
  if (!graph) return Fail(graph.error());
  if (!graph->has_value()) return Decoded{json::JsonValue::EmptyObject(true)};
  return yaml::decodeDocument(**graph, text.size());
}

Result<Decoded> convert(std::string_view source) {
  auto input = yaml::decodeInput(source);
  if (!input) return FailWrap("failed to unmarshal yaml", input.error());
  auto decoded = decode(input->text());
  if (!decoded) return FailWrap("failed to unmarshal yaml", decoded.error());
  if (auto ok = yaml::checkEncodable(*decoded); !ok) {
    return FailWrap("failed to marshal json", ok.error());
  }
  return decoded;
}

}  // namespace

Result<std::string> ParseYAMLToJSON(std::string_view source) {
  auto decoded = convert(source);
  if (!decoded) return Fail(decoded.error());
  std::string json;
  yaml::appendJSON(json, decoded->value);
  return json;
}

Result<json::JsonValue> ParseYAMLToValue(std::string_view source) {
  auto decoded = convert(source);
  if (!decoded) return Fail(decoded.error());
  yaml::readBack(*decoded);
  return std::move(decoded->value);
}

}  // namespace orvctl::yaml
