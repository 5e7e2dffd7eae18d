#include "orvctl/schema/yaml_to_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include "orvctl/base/strings.h"
#include "orvctl/schema/go_json.h"

namespace orvctl::schema {

namespace {

// yaml-cpp's parser refuses to nest deeper than this; the decoder holds expanded aliases and merge
// chains to the same bound, so no step below recurses further.
constexpr int kMaxDepth = 500;
// yaml-cpp keeps positions in an int; stay well inside it.
constexpr size_t kMaxInputSize = size_t{1} << 30;
// Type errors are collected, and n equal keys give n*(n-1)/2 of them: report a bounded number.
constexpr size_t kMaxReportedErrors = 100;
// Scalar bytes that aliases may copy into the result, on top of ten times the input's size.
constexpr size_t kAliasedBytesAllowance = size_t{16} << 20;

constexpr std::string_view kStrTag = "!!str";
constexpr std::string_view kIntTag = "!!int";
constexpr std::string_view kFloatTag = "!!float";
constexpr std::string_view kBoolTag = "!!bool";
constexpr std::string_view kNullTag = "!!null";
constexpr std::string_view kTimestampTag = "!!timestamp";
constexpr std::string_view kBinaryTag = "!!binary";
constexpr std::string_view kMergeTag = "!!merge";
constexpr std::string_view kSeqTag = "!!seq";
constexpr std::string_view kMapTag = "!!map";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------------
// Input: encoding and the characters YAML admits.

// The input as yaml-cpp gets it: UTF-8 without a byte order mark.
struct Input {
  bool transcoded = false;
  std::string owned;          // the text when the input was UTF-16
  std::string_view borrowed;  // the text otherwise, a part of the caller's bytes

  // A view computed on demand: a view of `owned` taken earlier would dangle once the Input is
  // moved, since short strings live inside the object.
  std::string_view text() const { return transcoded ? std::string_view(owned) : borrowed; }
};

// Code points a YAML stream may carry: tab, line ends, printable ASCII, NEL, and the printable
// ranges above; C0 and C1 controls, DEL, surrogates, U+FFFE and U+FFFF are refused.
bool isAllowedCharacter(uint32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 ||
         (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Checks that `text` is well-formed UTF-8 made of allowed characters; yaml-cpp passes bytes through
// unchecked and takes 0x04 for the end of input, so this runs before it sees anything.
Status checkCharacters(std::string_view text) {
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (!isAllowedCharacter(lead)) {
        return Fail(fmt::format("yaml: line {}: control characters are not allowed", line));
      }
      if (lead == '\n') ++line;
      ++i;
      continue;
    }
    size_t width = (lead & 0xE0) == 0xC0   ? 2
                   : (lead & 0xF0) == 0xE0 ? 3
                   : (lead & 0xF8) == 0xF0 ? 4
                                           : 0;
    if (width == 0) return Fail(fmt::format("yaml: line {}: invalid leading UTF-8 octet", line));
    if (i + width > text.size()) {
      return Fail(fmt::format("yaml: line {}: incomplete UTF-8 octet sequence", line));
    }
    uint32_t value = lead & (0x7F >> width);
    for (size_t k = 1; k < width; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return Fail(fmt::format("yaml: line {}: invalid trailing UTF-8 octet", line));
      }
      value = (value << 6) | (next & 0x3F);
    }
    if ((width == 2 && value < 0x80) || (width == 3 && value < 0x800) ||
        (width == 4 && value < 0x10000)) {
      return Fail(fmt::format("yaml: line {}: invalid length of a UTF-8 sequence", line));
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return Fail(fmt::format("yaml: line {}: invalid Unicode character", line));
    }
    if (!isAllowedCharacter(value)) {
      return Fail(fmt::format("yaml: line {}: control characters are not allowed", line));
    }
    i += width;
  }
  return Ok();
}

void appendUTF8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 text (after its byte order mark) as UTF-8.
Result<std::string> transcodeUTF16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  int line = 1;
  auto unit = [&](size_t at) -> uint32_t {
    uint32_t a = static_cast<unsigned char>(bytes[at]);
    uint32_t b = static_cast<unsigned char>(bytes[at + 1]);
    return big_endian ? (a << 8) | b : (b << 8) | a;
  };
  for (size_t i = 0; i < bytes.size();) {
    if (i + 2 > bytes.size()) {
      return Fail(fmt::format("yaml: line {}: incomplete UTF-16 character", line));
    }
    uint32_t c = unit(i);
    i += 2;
    if (c >= 0xDC00 && c <= 0xDFFF) {
      return Fail(fmt::format("yaml: line {}: unexpected low surrogate area", line));
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 > bytes.size()) {
        return Fail(fmt::format("yaml: line {}: incomplete UTF-16 surrogate pair", line));
      }
      uint32_t low = unit(i);
      if (low < 0xDC00 || low > 0xDFFF) {
        return Fail(fmt::format("yaml: line {}: expected low surrogate area", line));
      }
      i += 2;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    if (c == '\n') ++line;
    appendUTF8(out, c);
  }
  return out;
}

// Decides the encoding from the byte order mark (UTF-8 without one) and checks the characters.
Result<Input> decodeInput(std::string_view bytes) {
  if (bytes.size() > kMaxInputSize) return Fail("yaml: input is too large");
  Input input;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    auto text = transcodeUTF16(bytes.substr(2), bytes[0] == '\xFE');
    if (!text) return Fail(text.error());
    input.transcoded = true;
    input.owned = std::move(*text);
  } else {
    input.borrowed = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  }
  if (auto ok = checkCharacters(input.text()); !ok) return Fail(ok.error());
  return input;
}

// ---------------------------------------------------------------------------------------------
// The first document as a node graph, read from yaml-cpp's events.

enum class NodeKind : uint8_t { kScalar, kSequence, kMapping, kAlias };

constexpr uint32_t kNoNode = UINT32_MAX;

// One node of the document, stored in document order: a collection's children follow it, and
// `end` is the index just past its last descendant.
struct Node {
  NodeKind kind = NodeKind::kScalar;
  bool quoted = false;  // scalar written in quotes or as a block scalar
  uint32_t tag = 0;     // index into Graph::tags; 0 when there is no explicit tag
  uint32_t line = 0;    // 1-based
  uint32_t end = 0;
  uint32_t target = kNoNode;  // alias: the anchored node
  uint32_t text_size = 0;
  size_t text_offset = 0;  // scalar: its value; alias: the anchor's name (bytes of Graph::text)
};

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

// Reads the first document of `source` into a graph; nullopt when the input holds no document.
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

// ---------------------------------------------------------------------------------------------
// Scalar resolution: the core schema's forms, with base prefixes, leading-zero octal, sexagesimal
// numbers left out, and timestamps.

enum class ScalarKind : uint8_t { kNull, kBool, kInt, kUint, kFloat, kString, kTimestamp };

struct Resolved {
  std::string_view tag;  // what the text resolved to; an unresolvable tag as written
  ScalarKind kind = ScalarKind::kString;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double number = 0;
  std::string timestamp;  // kTimestamp: the RFC 3339 form
};

Resolved resolvedString() {
  Resolved r;
  r.tag = kStrTag;
  return r;
}

std::optional<uint64_t> parseDigits(std::string_view digits, int base) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// An unsigned integer with an optional base prefix (0b, 0o, 0x, or a bare leading 0 for octal).
std::optional<uint64_t> parsePrefixedUnsigned(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int base = 10;
  if (s[0] == '0') {
    char marker = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : '\0';
    if (marker == 'b' || marker == 'o' || marker == 'x') {
      base = marker == 'b' ? 2 : marker == 'o' ? 8 : 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
      if (s.empty()) {
        return 0;
      }
    }
  }
  return parseDigits(s, base);
}

std::optional<int64_t> parsePrefixedSigned(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool negative = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  auto magnitude = parsePrefixedUnsigned(s);
  if (!magnitude) return std::nullopt;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative) {
    if (*magnitude > kLimit) return std::nullopt;
    return *magnitude == kLimit ? INT64_MIN : -static_cast<int64_t>(*magnitude);
  }
  if (*magnitude >= kLimit) return std::nullopt;
  return static_cast<int64_t>(*magnitude);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isYamlStyleFloat(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < s.size() && isDigit(s[i])) {
      ++i;
    }
    return i > from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) {
      return false;
    }
  } else {
    if (!digits()) {
      return false;
    }
    if (i < s.size() && s[i] == '.') {
      ++i;
      digits();
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (!digits()) {
      return false;
    }
  }
  return i == s.size();
}

// A decimal float without underscores. Too large a magnitude fails; too small a one becomes zero.
std::optional<double> parseDecimalFloat(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double value = 0;
  auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc()) {
    return value;
  }
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // from_chars reports both overflow and underflow as out of range: tell them apart by the decimal
  // exponent of the first significant digit.
  bool negative = !s.empty() && s[0] == '-';
  size_t i = negative ? 1 : 0;
  long position = 0;  // decimal exponent of the digit at i, relative to the point
  long integer_digits = 0;
  while (i < s.size() && isDigit(s[i])) {
    ++integer_digits, ++i;
  }
  size_t mantissa_end = s.find_first_of("eE");
  long exponent = 0;
  if (mantissa_end != std::string_view::npos) {
    std::string_view e = s.substr(mantissa_end + 1);
    if (!e.empty() && e[0] == '+') e.remove_prefix(1);
    long parsed = 0;
    auto [e_end, e_ec] = std::from_chars(e.data(), e.data() + e.size(), parsed);
    exponent = e_ec == std::errc::result_out_of_range ? (e[0] == '-' ? -100000 : 100000) : parsed;
  } else {
    mantissa_end = s.size();
  }
  position = integer_digits - 1;
  for (size_t k = negative ? 1 : 0; k < mantissa_end; ++k) {
    if (s[k] == '.') {
      continue;
    }
    if (s[k] != '0') {
      break;
    }
    --position;
  }
  if (position + exponent < 0) {
    return negative ? -0.0 : 0.0;
  }
  return std::nullopt;
}

// Underscores may only stand between digits (or after a base prefix).
bool underscoresWellPlaced(std::string_view s) {
  char saw = '^';
  for (char c : s) {
    if (isDigit(c)) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

std::string withoutUnderscores(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '_') out += c;
  }
  return out;
}

// A float written from its point on, such as ".5" or ".5e3"; underscores between digits.
std::optional<double> parseLeadingPointFloat(std::string_view s) {
  size_t i = 1;
  bool digits = false;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) digits |= isDigit(s[i++]);
  if (!digits) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) {
      ++i;
    }
  }
  if (i != s.size() || !underscoresWellPlaced(s)) return std::nullopt;
  return parseDecimalFloat(withoutUnderscores(s));
}

int daysInMonth(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "2001-12-14", "2001-12-14t21:59:43.10-05:00", "2001-12-14 21:59:43.10" (UTC) and their forms
// with one-digit fields, in RFC 3339 form with the fraction's trailing zeros dropped and "Z" for
// a zero offset. nullopt for anything else, including impossible dates.
std::optional<std::string> parseTimestamp(std::string_view s) {
  size_t p = 0;
  while (p < s.size() && isDigit(s[p])) {
    ++p;
  }
  if (p != 4 || p == s.size() || s[p] != '-') return std::nullopt;
  int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  ++p;
  auto field = [&](int& out) {
    if (p >= s.size() || !isDigit(s[p])) {
      return false;
    }
    out = s[p++] - '0';
    if (p < s.size() && isDigit(s[p])) out = out * 10 + (s[p++] - '0');
    return true;
  };
  auto literal = [&](char c) {
    if (p >= s.size() || s[p] != c) {
      return false;
    }
    ++p;
    return true;
  };
  int month = 0, day = 0, hour = 0, minute = 0, second = 0, nanos = 0, offset = 0;
  if (!field(month) || month < 1 || month > 12 || !literal('-') || !field(day)) {
    return std::nullopt;
  }
  if (p < s.size()) {
    bool zoned = s[p] == 'T' || s[p] == 't';
    if (zoned) {
      ++p;
    } else if (s[p] == ' ') {
      while (p < s.size() && s[p] == ' ') {
        ++p;
      }
    } else {
      return std::nullopt;
    }
    if (!field(hour) || !literal(':') || !field(minute) || !literal(':') || !field(second)) {
      return std::nullopt;
    }
    if (hour >= 24 || minute >= 60 || second >= 60) return std::nullopt;
    if (p + 1 < s.size() && (s[p] == '.' || s[p] == ',') && isDigit(s[p + 1])) {
      ++p;
      int count = 0;
      while (count < 9 && p < s.size() && isDigit(s[p])) {
        nanos = nanos * 10 + (s[p++] - '0');
        ++count;
      }
      for (; count < 9; ++count) {
        nanos *= 10;
      }
    }
    if (zoned) {
      if (literal('Z')) {
        offset = 0;
      } else {
        if (p + 6 > s.size() || (s[p] != '+' && s[p] != '-') || s[p + 3] != ':' ||
            !isDigit(s[p + 1]) || !isDigit(s[p + 2]) || !isDigit(s[p + 4]) || !isDigit(s[p + 5])) {
          return std::nullopt;
        }
        offset = ((s[p + 1] - '0') * 10 + (s[p + 2] - '0')) * 60 + (s[p + 4] - '0') * 10 +
                 (s[p + 5] - '0');
        if (s[p] == '-') {
          offset = -offset;
        }
        p += 6;
      }
    }
  }
  if (p != s.size() || day < 1 || day > daysInMonth(month, year)) return std::nullopt;
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, hour, minute, second);
  if (nanos != 0) {
    std::string fraction = fmt::format("{:09}", nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  if (offset == 0) {
    out += 'Z';
  } else {
    int magnitude = offset < 0 ? -offset : offset;
    out += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  return out;
}

// What an untagged plain scalar means. The first character decides which forms are tried.
Resolved resolvePlain(std::string_view in, bool try_timestamp) {
  Resolved r;
  auto as = [&](std::string_view tag, ScalarKind kind) {
    r.tag = tag;
    r.kind = kind;
    return r;
  };
  if (in.empty() || in == "~" || in == "null" || in == "Null" || in == "NULL") {
    return as(kNullTag, ScalarKind::kNull);
  }
  if (in == "true" || in == "True" || in == "TRUE" || in == "false" || in == "False" ||
      in == "FALSE") {
    r.boolean = in[0] == 't' || in[0] == 'T';
    return as(kBoolTag, ScalarKind::kBool);
  }
  if (in == ".nan" || in == ".NaN" || in == ".NAN") {
    r.number = std::nan("");
    return as(kFloatTag, ScalarKind::kFloat);
  }
  for (std::string_view inf :
       {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF"}) {
    if (in == inf) {
      r.number = in[0] == '-' ? -HUGE_VAL : HUGE_VAL;
      return as(kFloatTag, ScalarKind::kFloat);
    }
  }
  char first = in[0];
  if (first == '.') {
    if (auto f = parseLeadingPointFloat(in)) {
      r.number = *f;
      return as(kFloatTag, ScalarKind::kFloat);
    }
  } else if (isDigit(first) || first == '+' || first == '-') {
    if (try_timestamp) {
      if (auto t = parseTimestamp(in)) {
        r.timestamp = std::move(*t);
        return as(kTimestampTag, ScalarKind::kTimestamp);
      }
    }
    std::string plain = withoutUnderscores(in);
    if (auto i = parsePrefixedSigned(plain)) {
      r.integer = *i;
      return as(kIntTag, ScalarKind::kInt);
    }
    if (auto u = parsePrefixedUnsigned(plain)) {
      r.unsigned_integer = *u;
      return as(kIntTag, ScalarKind::kUint);
    }
    if (isYamlStyleFloat(plain)) {
      if (auto f = parseDecimalFloat(plain)) {
        r.number = *f;
        return as(kFloatTag, ScalarKind::kFloat);
      }
    }
  }
  return resolvedString();
}

bool isResolvableTag(std::string_view tag) {
  return tag.empty() || tag == kStrTag || tag == kBoolTag || tag == kIntTag || tag == kFloatTag ||
         tag == kNullTag || tag == kTimestampTag;
}

// The value of scalar text `in` under `tag` ("" for none). An explicit tag that the text does not
// fit fails, except that an integer is accepted as a float.
Result<Resolved> resolve(std::string_view tag, std::string_view in) {
  if (!isResolvableTag(tag)) {
    Resolved r;
    r.tag = tag;
    return r;
  }
  Resolved r =
      tag == kStrTag ? resolvedString() : resolvePlain(in, tag.empty() || tag == kTimestampTag);
  if (tag.empty() || tag == r.tag || tag == kStrTag) {
    return r;
  }
  if (tag == kFloatTag && r.kind == ScalarKind::kInt) {
    r.tag = kFloatTag;
    r.kind = ScalarKind::kFloat;
    r.number = static_cast<double>(r.integer);
    return r;
  }
  return Fail(fmt::format("cannot decode {} `{}` as a {}", r.tag, in, tag));
}

// Standard base64 with padding; line ends are skipped. Written here because none of our libraries
// exposes a decoder.
std::optional<std::string> decodeBase64(std::string_view in) {
  std::string data;
  data.reserve(in.size());
  for (char c : in) {
    if (c != '\r' && c != '\n') data += c;
  }
  if (data.size() % 4 != 0) return std::nullopt;
  auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') {
      return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
      return c - 'a' + 26;
    }
    if (isDigit(c)) {
      return c - '0' + 52;
    }
    if (c == '+') {
      return 62;
    }
    if (c == '/') {
      return 63;
    }
    return -1;
  };
  std::string out;
  out.reserve(data.size() / 4 * 3);
  for (size_t q = 0; q < data.size(); q += 4) {
    int values[4] = {0, 0, 0, 0};
    int count = 0;
    for (; count < 4 && data[q + count] != '='; ++count) {
      values[count] = sextet(data[q + count]);
      if (values[count] < 0) return std::nullopt;
    }
    if (count < 4) {
      // Padding only ends the last quantum, after at least two symbols.
      if (count < 2 || q + 4 != data.size()) return std::nullopt;
      for (int k = count; k < 4; ++k) {
        if (data[q + k] != '=') return std::nullopt;
      }
    }
    uint32_t bits = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    out += static_cast<char>(bits >> 16);
    if (count > 2) {
      out += static_cast<char>((bits >> 8) & 0xFF);
    }
    if (count > 3) {
      out += static_cast<char>(bits & 0xFF);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Decoding the graph into values.

struct Value {
  enum class Kind : uint8_t {
    kNull,
    kBool,
    kInt,
    kUint,
    kFloat,
    kString,
    kSequence,
    kMapping,
    // A nested mapping with a key that is not a string; it cannot become JSON, so its content is
    // not kept.
    kGeneralMapping,
  };
  using Members = std::map<std::string_view, Value, std::less<>>;

  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double number = 0;
  std::string_view text;
  std::vector<Value> items;
  std::unique_ptr<Members> members;
};

// The mapping that keys and values are decoded into: one with string keys (the top level, and
// nested mappings whose keys are all strings), or one whose content is only checked.
struct MapTarget {
  bool string_keys = true;
  Value::Members* members = nullptr;
};

// Go's yaml.v3 limit on alias expansion, relative to the number of nodes decoded so far.
double allowedAliasRatio(uint64_t decoded) {
  if (decoded <= 400000) {
    return 0.99;
  }
  if (decoded >= 4000000) {
    return 0.10;
  }
  return 0.99 - 0.89 * (static_cast<double>(decoded - 400000) / 3600000.0);
}

std::string shortenForMessage(std::string_view text) {
  if (text.size() <= 10) return std::string(text);
  size_t cut = 7;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return std::string(text.substr(0, cut)) + "...";
}

class Decoder {
 public:
  Decoder(const Graph& graph, size_t input_size)
      : graph_(graph),
        nodes_(graph.nodes),
        aliased_bytes_budget_(kAliasedBytesAllowance + 10 * input_size) {}
  // Strings of the decoded values point into the graph and into owned_.
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The document's value: a mapping, or null. Fails on the first fatal problem, or with every
  // collected type error at the end.
  Result<Value> decodeDocument() {
    ++decode_count_;  // the document itself
    constexpr uint32_t kRoot = 0;
    const Node& root = nodes_[kRoot];
    if (auto ok = visit(kRoot, 1); !ok) return Fail(ok.error());
    Value result;
    if (root.kind == NodeKind::kMapping) {
      result.kind = Value::Kind::kMapping;
      result.members = std::make_unique<Value::Members>();
      auto decoded = decodeMapping(kRoot, MapTarget{true, result.members.get()}, 1);
      if (!decoded) return Fail(decoded.error());
    } else if (root.kind == NodeKind::kSequence) {
      addTypeError(fmt::format("line {}: cannot unmarshal {} into map[string]interface {{}}",
                               root.line, tagOrDefault(root, kSeqTag)));
    } else {
      auto resolved = resolveScalar(kRoot);
      if (!resolved) return Fail(resolved.error());
      if (resolved->kind != ScalarKind::kNull) {
        addTypeError(fmt::format("line {}: cannot unmarshal {} `{}` into map[string]interface {{}}",
                                 root.line, resolved->tag, shortenForMessage(graph_.textOf(root))));
      }
    }
    if (!errors_.empty()) {
      std::string message = "yaml: unmarshal errors:";
      for (const std::string& error : errors_) {
        message += "\n  ";
        message += error;
      }
      return Fail(message);
    }
    return result;
  }

 private:
  using MergedKeys = std::unordered_set<std::string>;

  uint32_t valueOf(uint32_t key) const { return nodes_[key].end; }
  uint32_t nextPair(uint32_t key) const { return nodes_[valueOf(key)].end; }
  const Node& followAlias(uint32_t n) const {
    const Node& node = nodes_[n];
    return node.kind == NodeKind::kAlias ? nodes_[node.target] : node;
  }

  std::string_view tagOrDefault(const Node& node, std::string_view fallback) const {
    std::string_view tag = graph_.tagOf(node);
    return tag.empty() ? fallback : tag;
  }

  void addTypeError(std::string message) {
    if (errors_.size() < kMaxReportedErrors) errors_.push_back(std::move(message));
  }

  // Counts one node visit and applies the guards against deep and exploding documents.
  Status visit(uint32_t n, int depth) {
    const Node& node = nodes_[n];
    if (depth >= kMaxDepth) {
      return Fail(fmt::format("yaml: line {}: exceeded max depth of {}", node.line, kMaxDepth));
    }
    ++decode_count_;
    if (alias_depth_ > 0) {
      ++alias_count_;
      if (node.kind == NodeKind::kScalar) {
        aliased_bytes_ += node.text_size + 1;
      }
    }
    if ((alias_count_ > 100 && decode_count_ > 1000 &&
         static_cast<double>(alias_count_) / static_cast<double>(decode_count_) >
             allowedAliasRatio(decode_count_)) ||
        aliased_bytes_ > aliased_bytes_budget_) {
      return Fail(fmt::format("yaml: line {}: document contains excessive aliasing", node.line));
    }
    return Ok();
  }

  // A scalar that is a string by its style or its !!str tag, whatever its text.
  bool isIndicatedString(const Node& node) const {
    if (node.kind != NodeKind::kScalar) {
      return false;
    }
    std::string_view tag = graph_.tagOf(node);
    return tag == kStrTag || (tag.empty() && node.quoted);
  }

  // The tag a node has or resolves to, as used to tell string keys from others.
  std::string_view shortTag(uint32_t n) const {
    const Node& node = nodes_[n];
    if (node.kind == NodeKind::kAlias) return shortTag(node.target);
    if (isIndicatedString(node)) return kStrTag;
    std::string_view tag = graph_.tagOf(node);
    if (!tag.empty()) return tag;
    if (node.kind == NodeKind::kSequence) return kSeqTag;
    if (node.kind == NodeKind::kMapping) return kMapTag;
    return resolvePlain(graph_.textOf(node), true).tag;
  }

  bool isMergeKey(const Node& node) const {
    std::string_view tag = graph_.tagOf(node);
    return node.kind == NodeKind::kScalar && !node.quoted && graph_.textOf(node) == "<<" &&
           (tag.empty() || tag == kMergeTag);
  }

  bool isStringMap(uint32_t n) const {
    for (uint32_t key = n + 1; key < nodes_[n].end; key = nextPair(key)) {
      std::string_view tag = shortTag(key);
      if (tag != kStrTag && tag != kMergeTag) return false;
    }
    return true;
  }

  Result<Resolved> resolveScalar(uint32_t n) {
    const Node& node = nodes_[n];
    std::string_view text = graph_.textOf(node);
    if (isIndicatedString(node)) {
      return resolvedString();
    }
    auto resolved = resolve(graph_.tagOf(node), text);
    if (!resolved) {
      return Fail(fmt::format("yaml: line {}: {}", node.line, resolved.error().message()));
    }
    return resolved;
  }

  // The text of a string-valued scalar: its own, or the bytes a !!binary scalar encodes.
  Result<std::string_view> stringText(uint32_t n, const Resolved& resolved) {
    const Node& node = nodes_[n];
    if (resolved.tag != kBinaryTag) return graph_.textOf(node);
    auto data = decodeBase64(graph_.textOf(node));
    if (!data) {
      return Fail(
          fmt::format("yaml: line {}: !!binary value contains invalid base64 data", node.line));
    }
    return std::string_view(owned_.emplace_back(std::move(*data)));
  }

  Status decodeScalar(uint32_t n, Value& out) {
    auto resolved = resolveScalar(n);
    if (!resolved) return Fail(resolved.error());
    switch (resolved->kind) {
      case ScalarKind::kNull:
        out.kind = Value::Kind::kNull;
        break;
      case ScalarKind::kBool:
        out.kind = Value::Kind::kBool;
        out.boolean = resolved->boolean;
        break;
      case ScalarKind::kInt:
        out.kind = Value::Kind::kInt;
        out.integer = resolved->integer;
        break;
      case ScalarKind::kUint:
        out.kind = Value::Kind::kUint;
        out.unsigned_integer = resolved->unsigned_integer;
        break;
      case ScalarKind::kFloat:
        out.kind = Value::Kind::kFloat;
        out.number = resolved->number;
        break;
      case ScalarKind::kTimestamp:
        out.kind = Value::Kind::kString;
        out.text = owned_.emplace_back(std::move(resolved->timestamp));
        break;
      case ScalarKind::kString: {
        auto text = stringText(n, *resolved);
        if (!text) return Fail(text.error());
        out.kind = Value::Kind::kString;
        out.text = *text;
        break;
      }
    }
    return Ok();
  }

  // Decodes any node into `out`; false when the node was left out (a mapping with duplicate
  // keys, whose errors are collected).
  Result<bool> decodeValue(uint32_t n, Value& out, int depth) {
    if (auto ok = visit(n, depth); !ok) return Fail(ok.error());
    const Node& node = nodes_[n];
    switch (node.kind) {
      case NodeKind::kAlias: {
        ++alias_depth_;
        auto decoded = decodeValue(node.target, out, depth);
        --alias_depth_;
        return decoded;
      }
      case NodeKind::kScalar:
        if (auto ok = decodeScalar(n, out); !ok) return Fail(ok.error());
        return true;
      case NodeKind::kSequence:
        out.kind = Value::Kind::kSequence;
        for (uint32_t child = n + 1; child < node.end; child = nodes_[child].end) {
          Value item;
          auto decoded = decodeValue(child, item, depth + 1);
          if (!decoded) return decoded;
          if (*decoded) {
            out.items.push_back(std::move(item));
          }
        }
        return true;
      case NodeKind::kMapping: {
        bool string_keys = isStringMap(n);
        out.kind = string_keys ? Value::Kind::kMapping : Value::Kind::kGeneralMapping;
        if (string_keys) out.members = std::make_unique<Value::Members>();
        return decodeMapping(n, MapTarget{string_keys, out.members.get()}, depth);
      }
    }
    return true;
  }

  // Decodes a key of a string-keyed mapping: its text; nullopt for a null key, which is dropped.
  Result<std::optional<std::string_view>> decodeStringKey(uint32_t n, int depth) {
    if (auto ok = visit(n, depth); !ok) return Fail(ok.error());
    const Node& node = nodes_[n];
    if (node.kind == NodeKind::kAlias) {
      ++alias_depth_;
      auto decoded = decodeStringKey(node.target, depth);
      --alias_depth_;
      return decoded;
    }
    if (node.kind != NodeKind::kScalar) {
      addTypeError(
          fmt::format("line {}: cannot unmarshal {} into string", node.line,
                      tagOrDefault(node, node.kind == NodeKind::kSequence ? kSeqTag : kMapTag)));
      return std::optional<std::string_view>();
    }
    auto resolved = resolveScalar(n);
    if (!resolved) return Fail(resolved.error());
    if (resolved->kind == ScalarKind::kNull) return std::optional<std::string_view>();
    // Keys keep the text they were written with: "0x10" stays "0x10", "1.50" stays "1.50".
    auto text = stringText(n, *resolved);
    if (!text) return Fail(text.error());
    return std::optional<std::string_view>(*text);
  }

  // How a key decoded into a general mapping compares with other keys when merging.
  static std::string identityOf(const Value& key) {
    switch (key.kind) {
      case Value::Kind::kNull:
        return "n";
      case Value::Kind::kBool:
        return key.boolean ? "b1" : "b0";
      case Value::Kind::kInt:
        return fmt::format("i{}", key.integer);
      case Value::Kind::kUint:
        return fmt::format("u{}", key.unsigned_integer);
      case Value::Kind::kFloat:
        return fmt::format("f{}", key.number);
      case Value::Kind::kString:
        return "s" + std::string(key.text);
      default:
        return "c";
    }
  }

  // How a key written in a mapping that has a merge compares with merged keys. Keys compare by
  // type and value: a merged "1" (string) does not match a written 1 (integer).
  std::string writtenKeyIdentity(uint32_t n) const {
    const Node& node = followAlias(n);
    uint32_t index = nodes_[n].kind == NodeKind::kAlias ? nodes_[n].target : n;
    if (node.kind != NodeKind::kScalar) return fmt::format("c{}", index);
    std::string_view text = graph_.textOf(node);
    if (isIndicatedString(node)) return "s" + std::string(text);
    auto resolved = resolve(graph_.tagOf(node), text);
    if (!resolved) return "s" + std::string(text);
    if (resolved->tag == kBinaryTag) {
      auto data = decodeBase64(text);
      return "s" + (data ? *data : std::string(text));
    }
    switch (resolved->kind) {
      case ScalarKind::kNull:
        return "n";
      case ScalarKind::kBool:
        return resolved->boolean ? "b1" : "b0";
      case ScalarKind::kInt:
        return fmt::format("i{}", resolved->integer);
      case ScalarKind::kUint:
        return fmt::format("u{}", resolved->unsigned_integer);
      case ScalarKind::kFloat:
        return fmt::format("f{}", resolved->number);
      case ScalarKind::kTimestamp:
        return "t" + resolved->timestamp;
      case ScalarKind::kString:
        break;
    }
    return "s" + std::string(text);
  }

  // Collects an error for every pair of equal keys (same kind and same written text) and tells
  // whether there was none. Pairs are reported by the first key's position, then the second's.
  bool checkDuplicateKeys(uint32_t n) {
    struct KeyText {
      NodeKind kind;
      std::string_view text;
      bool operator==(const KeyText&) const = default;
    };
    struct KeyTextHash {
      size_t operator()(const KeyText& key) const {
        return std::hash<std::string_view>()(key.text) * 31 + static_cast<size_t>(key.kind);
      }
    };
    std::vector<uint32_t> keys;
    for (uint32_t key = n + 1; key < nodes_[n].end; key = nextPair(key)) keys.push_back(key);
    if (keys.size() < 2) return true;
    std::unordered_map<KeyText, size_t, KeyTextHash> last_seen;
    std::vector<size_t> next_equal(keys.size(), SIZE_MAX);
    bool duplicates = false;
    for (size_t i = 0; i < keys.size(); ++i) {
      const Node& key = nodes_[keys[i]];
      KeyText text{key.kind, key.kind == NodeKind::kScalar || key.kind == NodeKind::kAlias
                                 ? graph_.textOf(key)
                                 : std::string_view()};
      auto [it, inserted] = last_seen.try_emplace(text, i);
      if (!inserted) {
        next_equal[it->second] = i;
        it->second = i;
        duplicates = true;
      }
    }
    if (!duplicates) return true;
    for (size_t i = 0; i < keys.size() && errors_.size() < kMaxReportedErrors; ++i) {
      const Node& first = nodes_[keys[i]];
      for (size_t j = next_equal[i]; j != SIZE_MAX && errors_.size() < kMaxReportedErrors;
           j = next_equal[j]) {
        const Node& second = nodes_[keys[j]];
        std::string_view text = first.kind == NodeKind::kScalar || first.kind == NodeKind::kAlias
                                    ? graph_.textOf(first)
                                    : std::string_view();
        addTypeError(fmt::format("line {}: mapping key {} already defined at line {}", second.line,
                                 base::Quote(text), first.line));
      }
    }
    return false;
  }

  // Decodes the pairs of mapping `n` into `target`. Within a merge, keys already present (written
  // in the merging mapping, or merged earlier) are skipped; a merge key's mappings are applied
  // after the written pairs.
  Result<bool> decodeMapping(uint32_t n, MapTarget target, int depth) {
    if (!checkDuplicateKeys(n)) return false;
    MergedKeys* merged = merged_keys_;
    merged_keys_ = nullptr;
    std::optional<uint32_t> merge_value;
    for (uint32_t key = n + 1; key < nodes_[n].end; key = nextPair(key)) {
      uint32_t value = valueOf(key);
      if (isMergeKey(nodes_[key])) {
        merge_value = value;
        continue;
      }
      std::optional<std::string_view> key_text;
      std::string identity;
      if (target.string_keys) {
        auto decoded = decodeStringKey(key, depth + 1);
        if (!decoded) return Fail(decoded.error());
        if (!*decoded) continue;
        key_text = **decoded;
        if (merged) identity = "s" + std::string(*key_text);
      } else {
        Value decoded_key;
        auto decoded = decodeValue(key, decoded_key, depth + 1);
        if (!decoded) return decoded;
        if (!*decoded) continue;
        if (decoded_key.kind == Value::Kind::kSequence ||
            decoded_key.kind == Value::Kind::kMapping ||
            decoded_key.kind == Value::Kind::kGeneralMapping) {
          return Fail(fmt::format("yaml: line {}: invalid map key: {}", nodes_[key].line,
                                  decoded_key.kind == Value::Kind::kSequence ? kSeqTag : kMapTag));
        }
        if (merged) identity = identityOf(decoded_key);
      }
      if (merged && !merged->insert(std::move(identity)).second) continue;
      Value decoded_value;
      auto decoded = decodeValue(value, decoded_value, depth + 1);
      if (!decoded) return decoded;
      if (*decoded && target.members && key_text) {
        (*target.members)[*key_text] = std::move(decoded_value);
      }
    }
    merged_keys_ = merged;
    if (merge_value) {
      if (auto ok = merge(n, *merge_value, target, depth + 1); !ok) return Fail(ok.error());
    }
    return true;
  }

  bool isMappingOrAliasOfOne(uint32_t n) const { return followAlias(n).kind == NodeKind::kMapping; }

  Status decodeIntoMap(uint32_t n, MapTarget target, int depth) {
    if (auto ok = visit(n, depth); !ok) return ok;
    const Node& node = nodes_[n];
    if (node.kind == NodeKind::kAlias) {
      ++alias_depth_;
      auto ok = decodeIntoMap(node.target, target, depth);
      --alias_depth_;
      return ok;
    }
    auto decoded = decodeMapping(n, target, depth);
    if (!decoded) return Fail(decoded.error());
    return Ok();
  }

  // Applies the value of mapping `parent`'s merge key: a mapping, an alias of one, or a sequence
  // of those, of which earlier ones win.
  Status merge(uint32_t parent, uint32_t value, MapTarget target, int depth) {
    MergedKeys* outer = merged_keys_;
    MergedKeys written;
    if (outer == nullptr) {
      for (uint32_t key = parent + 1; key < nodes_[parent].end; key = nextPair(key)) {
        written.insert(writtenKeyIdentity(key));
      }
      merged_keys_ = &written;
    }
    const Node& node = nodes_[value];
    auto wrong = [&](const Node& at) {
      return Fail(fmt::format(
          "yaml: line {}: map merge requires map or sequence of maps as the value", at.line));
    };
    Status status = Ok();
    if (node.kind == NodeKind::kSequence) {
      for (uint32_t child = value + 1; child < node.end && status; child = nodes_[child].end) {
        status = isMappingOrAliasOfOne(child) ? decodeIntoMap(child, target, depth)
                                              : Status(wrong(nodes_[child]));
      }
    } else if (isMappingOrAliasOfOne(value)) {
      status = decodeIntoMap(value, target, depth);
    } else {
      status = wrong(node);
    }
    merged_keys_ = outer;
    return status;
  }

  const Graph& graph_;
  const std::vector<Node>& nodes_;
  std::deque<std::string> owned_;  // texts made while decoding (timestamps, binary data)
  std::vector<std::string> errors_;
  MergedKeys* merged_keys_ = nullptr;
  uint64_t decode_count_ = 0;
  uint64_t alias_count_ = 0;
  int alias_depth_ = 0;
  uint64_t aliased_bytes_ = 0;
  uint64_t aliased_bytes_budget_;
};

// ---------------------------------------------------------------------------------------------
// JSON in the form of Go's encoding/json: sorted keys, HTML-safe strings, shortest floats.

Status appendJSON(std::string& out, const Value& value) {
  switch (value.kind) {
    case Value::Kind::kNull:
      out += "null";
      break;
    case Value::Kind::kBool:
      out += value.boolean ? "true" : "false";
      break;
    case Value::Kind::kInt:
      out += fmt::format("{}", value.integer);
      break;
    case Value::Kind::kUint:
      out += fmt::format("{}", value.unsigned_integer);
      break;
    case Value::Kind::kFloat:
      if (std::isnan(value.number)) return Fail("json: unsupported value: NaN");
      if (std::isinf(value.number)) {
        return Fail(value.number > 0 ? "json: unsupported value: +Inf"
                                     : "json: unsupported value: -Inf");
      }
      out += FormatGoFloat(value.number);
      break;
    case Value::Kind::kString:
      AppendGoJsonString(out, value.text);
      break;
    case Value::Kind::kSequence: {
      out += '[';
      bool first = true;
      for (const Value& item : value.items) {
        if (!first) out += ',';
        first = false;
        if (auto ok = appendJSON(out, item); !ok) return ok;
      }
      out += ']';
      break;
    }
    case Value::Kind::kMapping: {
      out += '{';
      bool first = true;
      // std::map orders string_view keys bytewise (char_traits compares as unsigned char).
      for (const auto& [key, member] : *value.members) {
        if (!first) out += ',';
        first = false;
        AppendGoJsonString(out, key);
        out += ':';
        if (auto ok = appendJSON(out, member); !ok) return ok;
      }
      out += '}';
      break;
    }
    case Value::Kind::kGeneralMapping:
      return Fail("json: unsupported type: map[interface {}]interface {}");
  }
  return Ok();
}

}  // namespace

Result<std::string> ParseYAMLToJSON(std::string_view yaml) {
  auto input = decodeInput(yaml);
  if (!input) return FailWrap("failed to unmarshal yaml", input.error());
  std::string_view text = input->text();
  auto graph = readDocument(text);
  if (!graph) return FailWrap("failed to unmarshal yaml", graph.error());
  // No document at all (empty input, only comments): the empty mapping.
  if (!graph->has_value()) {
    return std::string("{}");
  }
  Decoder decoder(**graph, text.size());
  auto value = decoder.decodeDocument();
  if (!value) return FailWrap("failed to unmarshal yaml", value.error());
  std::string json;
  if (auto ok = appendJSON(json, *value); !ok)
    return FailWrap("failed to marshal json", ok.error());
  return json;
}

}  // namespace orvctl::schema
