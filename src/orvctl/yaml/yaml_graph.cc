#include "orvctl/yaml/yaml_graph.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/yaml/yaml_events.h"

namespace orvctl::yaml {

namespace {

// Builds the graph from the events of one document's nodes.
class GraphBuilder {
 public:
  explicit GraphBuilder(Graph& graph) : graph_(graph) {}

  bool done() const { return !graph_.nodes.empty() && open_.empty(); }

  // Takes one node event; fails on an unknown or self-containing alias and on too deep nesting.
  Status take(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_ALIAS_EVENT:
        return alias(event);
      case YAML_SCALAR_EVENT:
        return scalar(event);
      case YAML_SEQUENCE_START_EVENT:
        return openCollection(NodeKind::kSequence, event, event.data.sequence_start.anchor,
                              event.data.sequence_start.tag,
                              event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE);
      case YAML_MAPPING_START_EVENT:
        return openCollection(NodeKind::kMapping, event, event.data.mapping_start.anchor,
                              event.data.mapping_start.tag,
                              event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        closeCollection();
        return Ok();
      default:
        return Fail(fmt::format("yaml: line {}: unexpected event", lineOf(event)));
    }
  }

 private:
  struct Anchor {
    uint32_t node = kNoNode;
    bool open = false;
  };
  struct Open {
    uint32_t node;
    std::string anchor;
  };

  Status alias(const yaml_event_t& event) {
    std::string_view name = textOf(event.data.alias.anchor);
    auto it = anchors_.find(std::string(name));
    if (it == anchors_.end()) {
      return Fail(fmt::format("yaml: line {}: unknown anchor '{}' referenced", lineOf(event),
                              base::ShowControlsInLine(name)));
    }
    if (it->second.open) {
      return Fail(fmt::format("yaml: line {}: anchor '{}' value contains itself", lineOf(event),
                              base::ShowControlsInLine(name)));
    }
    Node node;
    node.kind = NodeKind::kAlias;
    node.target = it->second.node;
    setText(node, name);
    addNode(node, event, nullptr);
    return Ok();
  }

  Status scalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    Node node;
    node.kind = NodeKind::kScalar;
    // Quoted and block scalars are strings by their style, also under the non-specific tag "!".
    node.quoted = s.style != YAML_PLAIN_SCALAR_STYLE && s.style != YAML_ANY_SCALAR_STYLE;
    node.tag = internTag(textOf(s.tag));
    setText(node, std::string_view(reinterpret_cast<const char*>(s.value), s.length));
    addNode(node, event, s.anchor);
    return Ok();
  }

  Status openCollection(NodeKind kind, const yaml_event_t& event, const yaml_char_t* anchor,
                        const yaml_char_t* tag, bool flow) {
    if (open_.size() >= static_cast<size_t>(kMaxDepth)) {
      return Fail(fmt::format("yaml: line {}: exceeded max depth of {}", lineOf(event), kMaxDepth));
    }
    if (graph_.nodes.empty()) graph_.block_root = !flow;
    Node node;
    node.kind = kind;
    node.tag = internTag(textOf(tag));
    uint32_t index = addNode(node, event, anchor);
    open_.push_back(Open{index, std::string(textOf(anchor))});
    if (anchor != nullptr) anchors_[open_.back().anchor].open = true;
    return Ok();
  }

  void closeCollection() {
    Open done = std::move(open_.back());
    open_.pop_back();
    graph_.nodes[done.node].end = static_cast<uint32_t>(graph_.nodes.size());
    if (!done.anchor.empty()) {
      // A later node may have taken the name over; only this node's own entry closes.
      auto it = anchors_.find(done.anchor);
      if (it != anchors_.end() && it->second.node == done.node) it->second.open = false;
    }
  }

  // The tag's index in the graph; 0 for none and for the non-specific "!". libyaml gives "!!x"
  // in its long form; the rules downstream speak of the short one.
  uint32_t internTag(std::string_view tag) {
    if (tag.empty() || tag == "!") return 0;
    constexpr std::string_view kLongPrefix = "tag:yaml.org,2002:";
    std::string name = tag.starts_with(kLongPrefix)
                           ? "!!" + std::string(tag.substr(kLongPrefix.size()))
                           : std::string(tag);
    auto [it, inserted] = tag_index_.try_emplace(name, static_cast<uint32_t>(graph_.tags.size()));
    if (inserted) graph_.tags.push_back(std::move(name));
    return it->second;
  }

  void setText(Node& node, std::string_view text) {
    node.text_offset = graph_.text.size();
    node.text_size = static_cast<uint32_t>(text.size());
    graph_.text.append(text);
  }

  uint32_t addNode(Node& node, const yaml_event_t& event, const yaml_char_t* anchor) {
    Mark mark = markOf(event);
    node.line = mark.line;
    node.column = mark.column;
    uint32_t index = static_cast<uint32_t>(graph_.nodes.size());
    node.end = index + 1;
    graph_.nodes.push_back(node);
    if (anchor != nullptr) anchors_[std::string(textOf(anchor))] = Anchor{index, false};
    return index;
  }

  Graph& graph_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::vector<Open> open_;
  std::unordered_map<std::string, uint32_t> tag_index_;
};

}  // namespace

Result<std::optional<Graph>> readDocument(std::string_view source, Mark* error_at) {
  EventParser parser(source);
  auto failed = [&](Error error, Mark at) {
    if (error_at != nullptr) *error_at = at;
    return Fail(std::move(error));
  };
  auto started = parser.startDocument();
  if (!started) return failed(started.error(), parser.problemMark());
  if (!*started) return std::optional<Graph>();
  Graph graph;
  // Room for the usual document at once, bounded so that a large one does not reserve a multiple
  // of its size up front: its texts are about the source's size, a node takes some bytes of it.
  constexpr size_t kReservedBytes = size_t{1} << 20;
  graph.text.reserve(std::min(source.size(), kReservedBytes));
  graph.nodes.reserve(std::min(source.size(), kReservedBytes) / 16);
  GraphBuilder builder(graph);
  while (!builder.done()) {
    if (!parser.next()) return failed(Error(parser.error()), parser.problemMark());
    if (auto ok = builder.take(parser.event()); !ok) {
      return failed(ok.error(), markOf(parser.event()));
    }
  }
  if (auto ok = parser.endDocument(graph.block_root); !ok) {
    return failed(ok.error(), parser.problemMark());
  }
  return std::optional<Graph>(std::move(graph));
}

}  // namespace orvctl::yaml
