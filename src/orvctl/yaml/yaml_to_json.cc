#include "orvctl/yaml/yaml_to_json.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvctl/yaml/yaml_decoder.h"
#include "orvctl/yaml/yaml_graph.h"
#include "orvctl/yaml/yaml_input.h"
#include "orvctl/yaml/yaml_value.h"

namespace orvctl::yaml {

namespace {

// The conversion runs in steps, each in its own file: yaml_input checks the encoding and the
// characters; yaml_graph reads libyaml's events (yaml_events) into nodes, and yaml_decoder turns
// the nodes into the value, expanding aliases, applying merge keys and reporting repeated keys,
// with scalars resolved by yaml_scalar; yaml_value checks that JSON can hold the value and gives
// its JSON forms. With `marks`, the decoder keeps the marks of the value there as well.
Result<Decoded> decode(std::string_view text, MarkTree* marks, Mark* error_at) {
  auto graph = yaml::readDocument(text, error_at);
  if (!graph) return Fail(graph.error());
  // No document at all (empty input, only comments): the empty mapping.
  if (!graph->has_value()) {
    if (marks != nullptr) marks->at = Mark{1, 1};
    return Decoded{json::JsonValue::EmptyObject(true)};
  }
  return yaml::decodeDocument(**graph, text.size(), marks, error_at);
}

// The line that a message "yaml: line N: ..." names, at its first column; the document's start
// when it names none.
Mark markInMessage(std::string_view message) {
  constexpr std::string_view kLine = "line ";
  Mark mark{1, 1};
  auto at = message.find(kLine);
  if (at == std::string_view::npos) return mark;
  std::string_view digits = message.substr(at + kLine.size());
  uint32_t line = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
  if (ec == std::errc() && line > 0) mark.line = line;
  return mark;
}

Result<Decoded> convert(std::string_view source, MarkTree* marks, Mark* error_at) {
  auto input = yaml::decodeInput(source);
  if (!input) {
    if (error_at != nullptr) *error_at = markInMessage(input.error().message());
    return FailWrap("failed to unmarshal yaml", input.error());
  }
  auto decoded = decode(input->text(), marks, error_at);
  if (!decoded) {
    if (error_at != nullptr && error_at->line == 0) {
      *error_at = markInMessage(decoded.error().message());
    }
    return FailWrap("failed to unmarshal yaml", decoded.error());
  }
  json::Location path;
  if (auto ok = yaml::checkEncodable(*decoded, marks != nullptr ? &path : nullptr); !ok) {
    if (error_at != nullptr) *error_at = marks != nullptr ? FindMark(*marks, path) : Mark{1, 1};
    return FailWrap("failed to marshal json", ok.error());
  }
  return decoded;
}

}  // namespace

Result<std::string> ParseYAMLToJSON(std::string_view source) {
  auto decoded = convert(source, nullptr, nullptr);
  if (!decoded) return Fail(decoded.error());
  std::string json;
  yaml::appendJSON(json, decoded->value);
  return json;
}

Result<json::JsonValue> ParseYAMLToValue(std::string_view source, MarkTree* marks, Mark* error_at) {
  auto decoded = convert(source, marks, error_at);
  if (!decoded) return Fail(decoded.error());
  yaml::readBack(*decoded, marks);
  return std::move(decoded->value);
}

Mark FindMark(const MarkTree& tree, const json::Location& location,
              const std::optional<std::string>& key) {
  const MarkTree* node = &tree;
  for (const json::Step& step : location) {
    const MarkTree* next = nullptr;
    if (step.is_index) {
      if (step.index < node->items.size()) next = &node->items[step.index];
    } else {
      for (const MarkTree& member : node->members) {
        if (member.key == step.key) next = &member;
      }
    }
    if (next == nullptr) return node->at;
    node = next;
  }
  if (key) {
    for (const MarkTree& member : node->members) {
      if (member.key == *key) return member.key_at;
    }
  }
  return node->at;
}

}  // namespace orvctl::yaml
