#include "orvctl/yaml/yaml_to_json.h"

#include <string>
#include <string_view>
#include <utility>

#include "orvctl/yaml/yaml_decoder.h"
#include "orvctl/yaml/yaml_graph.h"
#include "orvctl/yaml/yaml_input.h"
#include "orvctl/yaml/yaml_value.h"

namespace orvctl::yaml {

namespace {

// The conversion runs in steps, each in its own file: yaml_input checks the encoding and the
// characters, yaml_graph reads libyaml's events into nodes, yaml_decoder turns the nodes into
// the value (resolving scalars by yaml_scalar), and yaml_value checks that JSON can hold it and
// gives its JSON forms.
Result<Decoded> convert(std::string_view source) {
  auto input = yaml::decodeInput(source);
  if (!input) return FailWrap("failed to unmarshal yaml", input.error());
  std::string_view text = input->text();
  auto graph = yaml::readDocument(text);
  if (!graph) return FailWrap("failed to unmarshal yaml", graph.error());
  // No document at all (empty input, only comments): the empty mapping.
  if (!graph->has_value()) return Decoded{json::JsonValue::EmptyObject(true)};
  auto decoded = yaml::decodeDocument(**graph, text.size());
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
