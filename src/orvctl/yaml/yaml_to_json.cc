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

// The mark of the node that `path` leads to from the top of `tree`, or of the deepest node on
// the way that the marks reach. A key repeated in the marks leads to its last member, whose value
// the document keeps.
Mark markAlong(const MarkTree& tree, const std::vector<yaml::ValueStep>& path) {
  const MarkTree* node = &tree;
  for (const yaml::ValueStep& step : path) {
    const MarkTree* next = nullptr;
    if (step.is_item) {
      if (step.index < node->items.size()) next = &node->items[step.index];
    } else {
      for (const MarkTree& member : node->members) {
        if (member.key == step.key) next = &member;
      }
    }
    if (next == nullptr) break;
    node = next;
  }
  return node->at;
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
  std::vector<yaml::ValueStep> path;
  if (auto ok = yaml::checkEncodable(*decoded, marks != nullptr ? &path : nullptr); !ok) {
    if (error_at != nullptr) *error_at = marks != nullptr ? markAlong(*marks, path) : Mark{1, 1};
    return FailWrap("failed to marshal json", ok.error());
  }
  return decoded;
}

// The members of a mapping's marks whose key `field` starts with, followed by its end or ".":
// the longest first, since keys may hold dots themselves.
const MarkTree* findIn(const MarkTree& tree, std::string_view field, const MarkTree*& deepest);

const MarkTree* followStep(const MarkTree& child, std::string_view rest, const MarkTree*& deepest) {
  if (rest.empty()) return &child;
  if (rest[0] != '.') return nullptr;
  deepest = &child;
  return findIn(child, rest.substr(1), deepest);
}

const MarkTree* findIn(const MarkTree& tree, std::string_view field, const MarkTree*& deepest) {
  for (const MarkTree& child : tree.members) {
    if (!field.starts_with(child.key)) continue;
    if (const MarkTree* found = followStep(child, field.substr(child.key.size()), deepest)) {
      return found;
    }
  }
  if (!tree.items.empty()) {
    size_t index = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), index);
    if (ec == std::errc() && end != field.data() && index < tree.items.size()) {
      size_t used = static_cast<size_t>(end - field.data());
      return followStep(tree.items[index], field.substr(used), deepest);
    }
  }
  return nullptr;
}

}  // namespace

Result<std::string> ParseYAMLToJSON(std::string_view source) {
  auto decoded = convert(source, nullptr, nullptr);
  if (!decoded) return Fail(decoded.error());
  std::string json;
  yaml::appendJSON(json, decoded->value);
  return json;
}

Result<json::JsonValue> ParseYAMLToValue(std::string_view source) {
  auto decoded = convert(source, nullptr, nullptr);
  if (!decoded) return Fail(decoded.error());
  yaml::readBack(*decoded);
  return std::move(decoded->value);
}

Result<MarkTree> ReadMarks(std::string_view source, Mark* error_at) {
  MarkTree marks;
  Mark at;
  auto decoded = convert(source, &marks, &at);
  if (!decoded) {
    if (error_at != nullptr) *error_at = at;
    return Fail(decoded.error());
  }
  return marks;
}

Mark FindMark(const MarkTree& tree, std::string_view field, std::string_view key) {
  const MarkTree* node = &tree;
  if (field != "(root)") {
    const MarkTree* deepest = &tree;
    node = findIn(tree, field, deepest);
    if (node == nullptr) return deepest->at;
  }
  if (!key.empty()) {
    for (const MarkTree& member : node->members) {
      if (member.key == key) return member.key_at;
    }
  }
  return node->at;
}

}  // namespace orvctl::yaml
