#include "orvctl/yaml/yaml_to_json.h"

#include <deque>
#include <string>
#include <string_view>

#include "orvctl/yaml/yaml_decoder.h"
#include "orvctl/yaml/yaml_graph.h"
#include "orvctl/yaml/yaml_input.h"
#include "orvctl/yaml/yaml_value.h"

namespace orvctl::yaml {

namespace {

// The conversion runs in steps, each in its own file: yaml_input checks the encoding and the
// characters, yaml_graph reads libyaml's events into nodes, yaml_decoder turns the nodes into
// values (resolving scalars by yaml_scalar), and yaml_value gives them their JSON form, which
// `encode` makes of the decoded value (or of the empty mapping when there is no document).
template <class Encode>
auto convert(std::string_view source, Encode encode) -> decltype(encode(Value())) {
  auto input = yaml::decodeInput(source);
  if (!input) return FailWrap("failed to unmarshal yaml", input.error());
  std::string_view text = input->text();
  auto graph = yaml::readDocument(text);
  if (!graph) return FailWrap("failed to unmarshal yaml", graph.error());
  // No document at all (empty input, only comments): the empty mapping.
  if (!graph->has_value()) {
    Value empty;
    empty.kind = Value::Kind::kMapping;
    empty.members = std::make_unique<Value::Members>();
    return encode(empty);
  }
  std::deque<std::string> owned;  // texts made while decoding; the value points into them
  auto value = yaml::decodeDocument(**graph, text.size(), owned);
  if (!value) return FailWrap("failed to unmarshal yaml", value.error());
  return encode(*value);
}

}  // namespace

Result<std::string> ParseYAMLToJSON(std::string_view source) {
  return convert(source, [](const Value& value) -> Result<std::string> {
    std::string json;
    if (auto ok = yaml::appendJSON(json, value); !ok)
      return FailWrap("failed to marshal json", ok.error());
    return json;
  });
}

Result<json::JsonValue> ParseYAMLToValue(std::string_view source) {
  return convert(source, [](const Value& value) -> Result<json::JsonValue> {
    auto converted = yaml::toJsonValue(value);
    if (!converted) return FailWrap("failed to marshal json", converted.error());
    return converted;
  });
}

}  // namespace orvctl::yaml
