#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace orvctl::yaml {

// Collections nest no deeper than this; the decoder holds expanded aliases and merge chains to
// the same bound, so no step below recurses further.
constexpr int kMaxDepth = 500;

// What a node is; an alias node stands for the anchored node it names.
enum class NodeKind : uint8_t { kScalar, kSequence, kMapping, kAlias };

// Node::target of a node that is not an alias.
constexpr uint32_t kNoNode = UINT32_MAX;

// One node of the document, stored in document order: a collection's children follow it, and
// `end` is the index just past its last descendant.
struct Node {
  NodeKind kind = NodeKind::kScalar;
  bool quoted = false;  // scalar written in quotes or as a block scalar
  uint32_t tag = 0;     // index into Graph::tags; 0 when there is no explicit tag
  uint32_t line = 0;    // 1-based
  uint32_t column = 0;  // 1-based
  uint32_t end = 0;
  uint32_t target = kNoNode;  // alias: the anchored node
  uint32_t text_size = 0;
  size_t text_offset = 0;  // scalar: its value; alias: the anchor's name (bytes of Graph::text)
};

// The nodes of one document, the texts they point into, and the tags they carry.
struct Graph {
  std::vector<Node> nodes;
  std::string text;
  std::vector<std::string> tags{""};
  bool block_root = false;  // the root is a block mapping or sequence

  std::string_view textOf(const Node& node) const {
    return std::string_view(text).substr(node.text_offset, node.text_size);
  }
  std::string_view tagOf(const Node& node) const { return tags[node.tag]; }
};

// The first document of `source` as a node graph, read from libyaml's events; nullopt when the
// input holds no document. Fails with "yaml: line N: ..." on a syntax error (libyaml's problem
// text), an unknown or self-containing anchor, too deep nesting, or a second document without a
// separator.
// On failure, `error_at` (when given) receives the problem's place.
Result<std::optional<Graph>> readDocument(std::string_view source, Mark* error_at = nullptr);

}  // namespace orvctl::yaml
