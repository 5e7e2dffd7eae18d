#include "orvctl/yaml/yaml_graph.h"

#include <yaml.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>

namespace orvctl::yaml {

namespace {

// The one place that speaks to libyaml: its parser and events, owned and released here.
class EventParser {
 public:
  explicit EventParser(std::string_view source) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(source.data()),
                                   source.size());
      yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    }
  }
  ~EventParser() {
    if (has_event_) yaml_event_delete(&event_);
    if (ok_) yaml_parser_delete(&parser_);
  }
  EventParser(const EventParser&) = delete;
  EventParser& operator=(const EventParser&) = delete;

  // Moves to the next event; false on a syntax error, described by error().
  bool next() {
    if (has_event_) {
      yaml_event_delete(&event_);
      has_event_ = false;
    }
    if (!ok_ || yaml_parser_parse(&parser_, &event_) == 0) return false;
    has_event_ = true;
    return true;
  }
  const yaml_event_t& event() const { return event_; }

  // libyaml's problem and its line, 1-based.
  std::string_view problem() const {
    if (!ok_) return "out of memory";
    return parser_.problem != nullptr ? parser_.problem : "unknown problem parsing YAML content";
  }
  std::string error() const {
    return fmt::format("yaml: line {}: {}", parser_.problem_mark.line + 1, problem());
  }

 private:
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool ok_ = false;
  bool has_event_ = false;
};

std::string_view textOf(const yaml_char_t* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

uint32_t lineOf(const yaml_event_t& event) {
  return static_cast<uint32_t>(event.start_mark.line + 1);
}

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
      return Fail(
          fmt::format("yaml: line {}: unknown anchor '{}' referenced", lineOf(event), name));
    }
    if (it->second.open) {
      return Fail(
          fmt::format("yaml: line {}: anchor '{}' value contains itself", lineOf(event), name));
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
    node.line = lineOf(event);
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

Result<std::optional<Graph>> readDocument(std::string_view source) {
  EventParser parser(source);
  // The stream start, then the first document's start or the stream's end.
  if (!parser.next()) return Fail(parser.error());
  if (!parser.next()) return Fail(parser.error());
  if (parser.event().type == YAML_STREAM_END_EVENT) return std::optional<Graph>();
  Graph graph;
  // Room for the usual document at once, bounded so that a large one does not reserve a multiple
  // of its size up front: its texts are about the source's size, a node takes some bytes of it.
  constexpr size_t kReservedBytes = size_t{1} << 20;
  graph.text.reserve(std::min(source.size(), kReservedBytes));
  graph.nodes.reserve(std::min(source.size(), kReservedBytes) / 16);
  GraphBuilder builder(graph);
  while (!builder.done()) {
    if (!parser.next()) return Fail(parser.error());
    if (auto ok = builder.take(parser.event()); !ok) return Fail(ok.error());
  }
  if (!parser.next()) return Fail(parser.error());
  // A block document that ends without "..." or "---" where it cannot go on ("- a\nb: c") was
  // malformed; libyaml says so when asked for the next document. After a root written in flow
  // style, or an explicit end, what follows is left unread, as other readers do.
  if (graph.block_root && parser.event().data.document_end.implicit != 0 && !parser.next() &&
      parser.problem() == "did not find expected <document start>") {
    return Fail(parser.error());
  }
  return std::optional<Graph>(std::move(graph));
}

}  // namespace orvctl::yaml
