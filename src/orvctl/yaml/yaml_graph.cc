#include "orvctl/yaml/yaml_graph.h"

#include <exception>
#include <istream>
#include <streambuf>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "orvctl/base/strings.h"
#include "orvctl/yaml/yaml_input.h"

namespace orvctl::yaml {

namespace {

// Thrown from the event handler to stop yaml-cpp, which has no other way to end a document early;
// caught in readDocument.
struct ReadAbort {
  std::string message;
};
struct ProbeDone {};

// A read-only stream buffer over the input, so that yaml-cpp reads it without a copy.
class ViewStreamBuf : public std::streambuf {
 public:
  explicit ViewStreamBuf(std::string_view text) {
    // The get area is only read; std::streambuf merely lacks a const interface.
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class GraphBuilder final : public YAML::EventHandler {
 public:
  GraphBuilder(std::string_view source, Graph& graph) : source_(source), graph_(graph) {}

  int lastLine() const { return last_line_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    // yaml-cpp takes a line holding only a key ("a: 1\nb") for a key with an empty value; the
    // value it then reports sits where the key does, which an empty value after ":" never does.
    if (atValuePosition() && mark.pos == open_.back().key_pos) {
      throw ReadAbort{fmt::format("yaml: line {}: could not find expected ':'", mark.line + 1)};
    }
    // yaml-cpp reports "~", "null" and an empty node alike; keys keep their text because equal
    // texts, and only those, make duplicate keys.
    std::string_view raw = atKeyPosition() ? nullKeyText(mark) : std::string_view();
    Node node;
    node.kind = NodeKind::kScalar;
    setText(node, raw);
    beginNode(node, mark, anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (anchor >= anchors_.size() || anchors_[anchor].node == kNoNode) {
      throw ReadAbort{fmt::format("yaml: line {}: unknown anchor referenced", mark.line + 1)};
    }
    const Anchor& target = anchors_[anchor];
    if (target.open) {
      throw ReadAbort{fmt::format("yaml: line {}: anchor '{}' value contains itself", mark.line + 1,
                                  target.name)};
    }
    Node node;
    node.kind = NodeKind::kAlias;
    node.target = target.node;
    setText(node, target.name);
    beginNode(node, mark, YAML::NullAnchor);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    Node node;
    node.kind = NodeKind::kScalar;
    size_t content = contentStart(mark);
    if (content < source_.size() && (source_[content] == '"' || source_[content] == '\'') &&
        !quoteIsClosed(content)) {
      throw ReadAbort{fmt::format("yaml: line {}: found unexpected end of stream", mark.line + 1)};
    }
    if (tag == "!") {
      // yaml-cpp gives "!" both to quoted and block scalars and to plain ones written with the
      // non-specific tag "!"; only the former are strings by their style.
      node.quoted = content >= source_.size() || isQuoteOrBlockIndicator(content);
    } else if (tag != "?") {
      node.tag = internTag(tag);
    }
    setText(node, value);
    beginNode(node, mark, anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value style) override {
    openCollection(NodeKind::kSequence, mark, tag, anchor, style);
  }
  void OnSequenceEnd() override { closeCollection(); }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value style) override {
    openCollection(NodeKind::kMapping, mark, tag, anchor, style);
  }
  void OnMapEnd() override { closeCollection(); }

  void OnAnchor(const YAML::Mark& mark, const std::string& name) override {
    // yaml-cpp takes any non-blank text for a name ("&a.b"); the usual YAML readers stop at the
    // first character that is not alphanumeric, "-" or "_", and then fail.
    for (char c : name) {
      bool alphanumeric = isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!alphanumeric && c != '-' && c != '_') {
        throw ReadAbort{fmt::format(
            "yaml: line {}: did not find expected alphabetic or numeric character", mark.line + 1)};
      }
    }
    pending_anchor_ = name;
  }

 private:
  struct Anchor {
    uint32_t node = kNoNode;
    std::string name;
    bool open = false;
  };
  struct Open {
    uint32_t node;
    YAML::anchor_t anchor;
    uint32_t children = 0;
    int key_pos = -1;  // mapping: where its latest key starts
  };

  bool atKeyPosition() const {
    return !open_.empty() && graph_.nodes[open_.back().node].kind == NodeKind::kMapping &&
           open_.back().children % 2 == 0;
  }
  bool atValuePosition() const {
    return !open_.empty() && graph_.nodes[open_.back().node].kind == NodeKind::kMapping &&
           open_.back().children % 2 == 1;
  }

  std::string_view nullKeyText(const YAML::Mark& mark) const {
    if (mark.pos < 0 || static_cast<size_t>(mark.pos) >= source_.size()) {
      return {};
    }
    std::string_view rest = source_.substr(static_cast<size_t>(mark.pos));
    for (std::string_view form : {"~", "null", "Null", "NULL"}) {
      if (!rest.starts_with(form)) continue;
      if (rest.size() == form.size()) return form;
      char next = rest[form.size()];
      if (isBlank(next) || next == ':' || next == ',' || next == ']' || next == '}') return form;
    }
    return {};
  }

  // Where the content of the node that starts at `mark` begins, after its anchor and tag.
  size_t contentStart(const YAML::Mark& mark) const {
    size_t at = mark.pos < 0 ? source_.size() : static_cast<size_t>(mark.pos);
    while (at < source_.size()) {
      char c = source_[at];
      if (isBlank(c)) {
        ++at;
      } else if (c == '#') {
        while (at < source_.size() && source_[at] != '\n') {
          ++at;
        }
      } else if (c == '&' || c == '!') {
        while (at < source_.size() && !isBlank(source_[at])) {
          ++at;
        }
      } else {
        break;
      }
    }
    return at;
  }

  bool isQuoteOrBlockIndicator(size_t at) const {
    if (at >= source_.size()) {
      return false;
    }
    char c = source_[at];
    return c == '"' || c == '\'' || c == '|' || c == '>';
  }

  // Whether the quoted scalar opening at `at` is closed. yaml-cpp lets one that is still open at
  // the end of the input run to the end when a line end follows the quote.
  bool quoteIsClosed(size_t at) const {
    char quote = source_[at];
    for (size_t i = at + 1; i < source_.size(); ++i) {
      char c = source_[i];
      if (quote == '"' && c == '\\') {
        ++i;
      } else if (c == quote) {
        if (quote == '\'' && i + 1 < source_.size() && source_[i + 1] == '\'') {
          ++i;  // '' is a quote inside a single-quoted scalar
        } else {
          return true;
        }
      }
    }
    return false;
  }

  uint32_t internTag(const std::string& tag) {
    // yaml-cpp expands "!!x" to the long form; the rules below speak of the short one.
    constexpr std::string_view kLongPrefix = "tag:yaml.org,2002:";
    std::string name = std::string_view(tag).starts_with(kLongPrefix)
                           ? "!!" + tag.substr(kLongPrefix.size())
                           : tag;
    auto [it, inserted] = tag_index_.try_emplace(name, static_cast<uint32_t>(graph_.tags.size()));
    if (inserted) {
      graph_.tags.push_back(std::move(name));
    }
    return it->second;
  }

  void setText(Node& node, std::string_view text) {
    node.text_offset = graph_.text.size();
    node.text_size = static_cast<uint32_t>(text.size());
    graph_.text.append(text);
  }

  uint32_t beginNode(Node& node, const YAML::Mark& mark, YAML::anchor_t anchor) {
    if (!open_.empty()) {
      if (atKeyPosition()) open_.back().key_pos = mark.pos;
      ++open_.back().children;
    } else if (!graph_.nodes.empty()) {
      throw ReadAbort{fmt::format("yaml: line {}: more than one root node", mark.line + 1)};
    }
    node.line = static_cast<uint32_t>(mark.line + 1);
    last_line_ = mark.line + 1;
    uint32_t index = static_cast<uint32_t>(graph_.nodes.size());
    node.end = index + 1;
    graph_.nodes.push_back(node);
    if (anchor != YAML::NullAnchor) {
      if (anchor >= anchors_.size()) anchors_.resize(anchor + 1);
      anchors_[anchor] = Anchor{index, std::move(pending_anchor_), false};
    }
    pending_anchor_.clear();
    return index;
  }

  void openCollection(NodeKind kind, const YAML::Mark& mark, const std::string& tag,
                      YAML::anchor_t anchor, YAML::EmitterStyle::value style) {
    if (graph_.nodes.empty()) {
      graph_.block_root = style != YAML::EmitterStyle::Flow;
    }
    Node node;
    node.kind = kind;
    if (tag != "?" && tag != "!") {
      node.tag = internTag(tag);
    }
    uint32_t index = beginNode(node, mark, anchor);
    if (anchor != YAML::NullAnchor) anchors_[anchor].open = true;
    open_.push_back(Open{index, anchor});
  }

  void closeCollection() {
    Open done = open_.back();
    open_.pop_back();
    graph_.nodes[done.node].end = static_cast<uint32_t>(graph_.nodes.size());
    if (done.anchor != YAML::NullAnchor) anchors_[done.anchor].open = false;
  }

  std::string_view source_;
  Graph& graph_;
  std::vector<Anchor> anchors_;
  std::vector<Open> open_;
  std::unordered_map<std::string, uint32_t> tag_index_;
  std::string pending_anchor_;
  int last_line_ = 1;
};

// Records where the document after the first one starts, then stops the parser.
class NextDocumentProbe final : public YAML::EventHandler {
 public:
  YAML::Mark start;

  void OnDocumentStart(const YAML::Mark& mark) override {
    start = mark;
    throw ProbeDone{};
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// Whether a document that starts at `pos` was properly separated from the one before: it starts
// with "---", or the last line before it that is not blank or a comment is the end marker "...".
bool startsNewDocument(std::string_view source, size_t pos) {
  if (source.substr(pos).starts_with("---")) {
    return true;
  }
  auto startOfLine = [&](size_t at) -> size_t {
    if (at == 0) {
      return 0;
    }
    size_t newline = source.rfind('\n', at - 1);
    return newline == std::string_view::npos ? 0 : newline + 1;
  };
  for (size_t line_start = startOfLine(pos); line_start > 0;) {
    size_t previous_start = startOfLine(line_start - 1);
    std::string_view line =
        base::TrimSpace(source.substr(previous_start, line_start - 1 - previous_start));
    if (!line.empty() && line.front() != '#') {
      return line.starts_with("...") &&
             (line.size() == 3 || line[3] == ' ' || line[3] == '\t' || line[3] == '#');
    }
    line_start = previous_start;
  }
  return false;
}

}  // namespace

Result<std::optional<Graph>> readDocument(std::string_view source) {
  ViewStreamBuf buffer(source);
  std::istream stream(&buffer);
  Graph graph;
  GraphBuilder builder(source, graph);
  try {
    YAML::Parser parser(stream);
    if (!parser.HandleNextDocument(builder)) return std::optional<Graph>();
    // yaml-cpp ends a block document where it cannot go on ("- a\nb: c") and starts the next
    // one without a separator; such a document was malformed. After a root written in flow style
    // the document is complete, and what follows is left unread, as other readers do.
    if (graph.block_root) {
      NextDocumentProbe probe;
      try {
        parser.HandleNextDocument(probe);
      } catch (const ProbeDone&) {
        size_t pos = probe.start.pos < 0 ? 0 : static_cast<size_t>(probe.start.pos);
        if (!startsNewDocument(source, pos)) {
          return Fail(fmt::format("yaml: line {}: did not find expected <document start>",
                                  probe.start.line + 1));
        }
      } catch (const YAML::Exception&) {
        // Errors after the end of the first document do not concern it.
      }
    }
  } catch (const ReadAbort& abort) {
    return Fail(abort.message);
  } catch (const YAML::DeepRecursion&) {
    return Fail(
        fmt::format("yaml: line {}: exceeded max depth of {}", builder.lastLine(), kMaxDepth));
  } catch (const YAML::Exception& e) {
    int line = e.mark.is_null() ? builder.lastLine() : e.mark.line + 1;
    if (e.msg == YAML::ErrorMsg::UNKNOWN_ANCHOR && !e.mark.is_null()) {
      // yaml-cpp leaves the name out; it follows the "*" at the mark.
      std::string_view name = source.substr(static_cast<size_t>(e.mark.pos));
      if (name.starts_with('*')) name.remove_prefix(1);
      name = name.substr(0, name.find_first_of(" \t\r\n,]}"));
      return Fail(fmt::format("yaml: line {}: unknown anchor '{}' referenced", line, name));
    }
    return Fail(fmt::format("yaml: line {}: {}", line, e.msg));
  } catch (const std::exception& e) {
    return Fail(fmt::format("yaml: line {}: {}", builder.lastLine(), e.what()));
  }
  if (graph.nodes.empty()) return Fail("yaml: document without content");
  return std::optional<Graph>(std::move(graph));
}

}  // namespace orvctl::yaml
