#include "orvctl/yaml/yaml_decoder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "orvctl/base/base64.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/utf8.h"
#include "orvctl/yaml/yaml_scalar.h"

namespace orvctl::yaml {

namespace {

// Type errors are collected, and n equal keys give n*(n-1)/2 of them: report a bounded number.
constexpr size_t kMaxReportedErrors = 100;
// Scalar bytes that aliases may copy into the result, on top of ten times the input's size.
constexpr size_t kAliasedBytesAllowance = size_t{16} << 20;

// The mapping that keys and values are decoded into: one with string keys (the top level, and
// nested mappings whose keys are all strings), or one whose content is only checked.
struct MapTarget {
  bool string_keys = true;
  std::vector<json::JsonValue::Member>* members = nullptr;  // sorted once the mapping is done
  // Every key of the mapping decoded is known to resolve to a string (not so for the mappings
  // a merge key brings in), so that its text is the key.
  bool keys_resolved = false;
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

// Text of the document (a tag, a value) as a message shows it: a document must not be able to
// write lines of its own into the report of its problems.
std::string shown(std::string_view text) { return base::ShowControlsInLine(text); }

std::string shortenForMessage(std::string_view text) {
  if (text.size() <= 10) return std::string(text);
  size_t cut = 7;
  while (cut > 0 && base::IsUtf8Continuation(text[cut])) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

class Decoder {
 public:
  Decoder(const Graph& graph, size_t input_size, MarkTree* marks)
      : graph_(graph),
        nodes_(graph.nodes),
        marks_(marks),
        aliased_bytes_budget_(kAliasedBytesAllowance + 10 * input_size) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The document's value: a mapping, or null. Fails on the first fatal problem, or with every
  // collected type error at the end.
  Result<Decoded> decodeDocument() {
    ++decode_count_;  // the document itself
    constexpr uint32_t kRoot = 0;
    const Node& root = nodes_[kRoot];
    if (auto ok = visit(kRoot, 1); !ok) return Fail(ok.error());
    Decoded result;
    if (marks_ != nullptr) marks_->at = markOf(root);
    if (root.kind == NodeKind::kMapping) {
      result.value = json::JsonValue::EmptyObject(true);
      auto& members = result.value.object().members;
      auto decoded = decodeMapping(kRoot, MapTarget{true, &members}, 1, marks_);
      if (!decoded) return Fail(decoded.error());
      json::SortMembers(members);
      sortMemberMarks(marks_);
    } else if (root.kind == NodeKind::kSequence) {
      addTypeError(root, fmt::format("line {}: cannot unmarshal {} into map[string]interface {{}}",
                                     root.line, shown(tagOrDefault(root, kSeqTag))));
    } else {
      auto resolved = resolveScalar(kRoot);
      if (!resolved) return Fail(resolved.error());
      if (resolved->kind != ScalarKind::kNull) {
        addTypeError(root,
                     fmt::format("line {}: cannot unmarshal {} `{}` into map[string]interface {{}}",
                                 root.line, shown(resolved->tag),
                                 shown(shortenForMessage(graph_.textOf(root)))));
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
    result.may_hold_unencodable = made_stand_in_;
    result.may_hold_invalid_utf8 = made_from_data_;
    return result;
  }

  // Where the first fatal problem, or else the first type error, was met.
  Mark errorMark() const { return fatal_at_.line != 0 ? fatal_at_ : first_type_error_; }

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

  static Mark markOf(const Node& node) { return Mark{node.line, node.column}; }

  // A problem that ends the decoding, at `at`.
  std::unexpected<Error> fatal(const Node& at, std::string message) {
    fatal_at_ = markOf(at);
    return Fail(std::move(message));
  }

  void addTypeError(const Node& at, std::string message) {
    if (errors_.empty()) first_type_error_ = markOf(at);
    if (errors_.size() < kMaxReportedErrors) errors_.push_back(std::move(message));
  }

  // Members of a mapping's marks in the order of the value's members. Keys that decode alike
  // (from !!binary data) are one member of the value, the last one.
  static void sortMemberMarks(MarkTree* marks) {
    if (marks != nullptr) sortMarks(marks->members);
  }

  // Counts one node visit and applies the guards against deep and exploding documents.
  Status visit(uint32_t n, int depth) {
    const Node& node = nodes_[n];
    if (depth >= kMaxDepth) {
      return fatal(node,
                   fmt::format("yaml: line {}: exceeded max depth of {}", node.line, kMaxDepth));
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
      return fatal(node,
                   fmt::format("yaml: line {}: document contains excessive aliasing", node.line));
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
    std::string_view text = graph_.textOf(node);
    return mayResolveBeyondString(text) ? resolvePlain(text, true).tag : kStrTag;
  }

  bool isMergeKey(const Node& node) const {
    std::string_view tag = graph_.tagOf(node);
    return node.kind == NodeKind::kScalar && !node.quoted && graph_.textOf(node) == "<<" &&
           (tag.empty() || tag == kMergeTag);
  }

  // Whether every key of mapping `n` is a string (or the merge key), and how many pairs it has.
  bool isStringMap(uint32_t n, size_t& pairs) const {
    pairs = 0;
    for (uint32_t key = n + 1; key < nodes_[n].end; key = nextPair(key)) {
      std::string_view tag = shortTag(key);
      if (tag != kStrTag && tag != kMergeTag) return false;
      ++pairs;
    }
    return true;
  }

  Result<Resolved> resolveScalar(uint32_t n) {
    const Node& node = nodes_[n];
    std::string_view text = graph_.textOf(node);
    // Most scalars are strings by their style, their tag, or their first character.
    if (isIndicatedString(node) || (node.tag == 0 && !mayResolveBeyondString(text))) {
      return resolvedString();
    }
    auto resolved = resolve(graph_.tagOf(node), text);
    if (!resolved) {
      return fatal(node, fmt::format("yaml: line {}: {}", node.line, resolved.error().message()));
    }
    return resolved;
  }

  // The text of a string-valued scalar: its own, or the bytes a !!binary scalar encodes.
  Result<std::string_view> stringText(uint32_t n, const Resolved& resolved) {
    const Node& node = nodes_[n];
    if (resolved.tag != kBinaryTag) return graph_.textOf(node);
    auto data = base::DecodeBase64(graph_.textOf(node));
    if (!data) {
      return fatal(node, fmt::format("yaml: line {}: !!binary value contains invalid base64 data",
                                     node.line));
    }
    // Decoded data need not be UTF-8, unlike the checked input.
    if (!base::IsValidUtf8(*data)) made_from_data_ = true;
    return std::string_view(owned_.emplace_back(std::move(*data)));
  }

  // A value JSON cannot hold, by its stand-in.
  json::JsonValue standIn(std::string_view text) {
    made_stand_in_ = true;
    return json::JsonValue::NumberLiteral(std::string(text));
  }

  Status decodeScalar(uint32_t n, json::JsonValue& out) {
    const Node& node = nodes_[n];
    if (node.tag == 0 && (node.quoted || !mayResolveBeyondString(graph_.textOf(node)))) {
      out = json::JsonValue::String(std::string(graph_.textOf(node)));
      return Ok();
    }
    auto resolved = resolveScalar(n);
    if (!resolved) return Fail(resolved.error());
    std::string_view text;
    if (resolved->kind == ScalarKind::kString) {
      auto string = stringText(n, *resolved);
      if (!string) return Fail(string.error());
      text = *string;
    }
    out = scalarValue(*resolved, text, made_stand_in_);
    return Ok();
  }

  // Decodes any node into `out`; false when the node was left out (a mapping with duplicate
  // keys, whose errors are collected).
  Result<bool> decodeValue(uint32_t n, json::JsonValue& out, int depth, MarkTree* marks) {
    if (auto ok = visit(n, depth); !ok) return Fail(ok.error());
    const Node& node = nodes_[n];
    switch (node.kind) {
      case NodeKind::kAlias: {
        ++alias_depth_;
        auto decoded = decodeValue(node.target, out, depth, marks);
        --alias_depth_;
        if (marks != nullptr) marks->at = markOf(node);
        return decoded;
      }
      case NodeKind::kScalar:
        if (marks != nullptr) marks->at = markOf(node);
        if (auto ok = decodeScalar(n, out); !ok) return Fail(ok.error());
        return true;
      case NodeKind::kSequence: {
        out = json::JsonValue::EmptyArray();
        auto& items = out.array();
        size_t count = 0;
        for (uint32_t child = n + 1; child < node.end; child = nodes_[child].end) ++count;
        items.reserve(count);
        if (marks != nullptr) marks->at = markOf(node);
        for (uint32_t child = n + 1; child < node.end; child = nodes_[child].end) {
          json::JsonValue item;
          MarkTree* item_marks = marks != nullptr ? &marks->items.emplace_back() : nullptr;
          auto decoded = decodeValue(child, item, depth + 1, item_marks);
          if (!decoded) return decoded;
          if (*decoded) {
            items.push_back(std::move(item));
          } else if (marks != nullptr) {
            marks->items.pop_back();
          }
        }
        return true;
      }
      case NodeKind::kMapping: {
        size_t pairs = 0;
        if (marks != nullptr) marks->at = markOf(node);
        if (!isStringMap(n, pairs)) {
          out = standIn(kGeneralMappingStandIn);
          return decodeMapping(n, MapTarget{false, nullptr}, depth, nullptr);
        }
        out = json::JsonValue::EmptyObject(true);
        auto& members = out.object().members;
        members.reserve(pairs);
        auto decoded = decodeMapping(n, MapTarget{true, &members, true}, depth, marks);
        if (decoded && *decoded) {
          json::SortMembers(members);
          sortMemberMarks(marks);
        }
        return decoded;
      }
    }
    return true;
  }

  // Visits key `n` and, for an alias, the node it stands for (counted as aliased): the node
  // whose content the key is.
  Result<uint32_t> visitKey(uint32_t n, int depth) {
    if (auto ok = visit(n, depth); !ok) return Fail(ok.error());
    if (nodes_[n].kind != NodeKind::kAlias) return n;
    ++alias_depth_;
    auto target = visitKey(nodes_[n].target, depth);
    --alias_depth_;
    return target;
  }

  // Decodes a key of a string-keyed mapping: its text; nullopt for a null key, which is dropped.
  Result<std::optional<std::string_view>> decodeStringKey(uint32_t key, int depth) {
    auto n = visitKey(key, depth);
    if (!n) return Fail(n.error());
    const Node& node = nodes_[*n];
    if (node.kind != NodeKind::kScalar) {
      addTypeError(node,
                   fmt::format("line {}: cannot unmarshal {} into string", node.line,
                               shown(tagOrDefault(
                                   node, node.kind == NodeKind::kSequence ? kSeqTag : kMapTag))));
      return std::optional<std::string_view>();
    }
    auto resolved = resolveScalar(*n);
    if (!resolved) return Fail(resolved.error());
    if (resolved->kind == ScalarKind::kNull) return std::optional<std::string_view>();
    // Keys keep the text they were written with: "0x10" stays "0x10", "1.50" stays "1.50".
    auto text = stringText(*n, *resolved);
    if (!text) return Fail(text.error());
    return std::optional<std::string_view>(*text);
  }

  // A key known to resolve to a string: its text, with the visits decodeStringKey makes.
  Result<std::string_view> resolvedKey(uint32_t key, int depth) {
    auto n = visitKey(key, depth);
    if (!n) return Fail(n.error());
    return graph_.textOf(nodes_[*n]);
  }

  // A resolved scalar key by its kind and value, for comparing keys when merging: `text` is its
  // text as a string (binary data decoded), and a timestamp is of kind `timestamp_kind`.
  static std::string identityOf(const Resolved& resolved, std::string_view text,
                                char timestamp_kind) {
    switch (resolved.kind) {
      case ScalarKind::kNull:
        return "n";
      case ScalarKind::kBool:
        return resolved.boolean ? "b1" : "b0";
      case ScalarKind::kInt:
        return fmt::format("i{}", resolved.integer);
      case ScalarKind::kUint:
        return fmt::format("u{}", resolved.unsigned_integer);
      case ScalarKind::kFloat:
        return fmt::format("f{}", resolved.number);
      case ScalarKind::kTimestamp:
        return timestamp_kind + resolved.timestamp;
      case ScalarKind::kString:
        break;
    }
    return "s" + std::string(text);
  }

  // How a scalar key decoded into a general mapping compares with other keys when merging: by
  // the kind and value it decodes to, a timestamp as the string it becomes.
  std::string decodedKeyIdentity(uint32_t n) {
    uint32_t index = nodes_[n].kind == NodeKind::kAlias ? nodes_[n].target : n;
    auto resolved = resolveScalar(index);
    if (!resolved) return "c";
    std::string_view text = graph_.textOf(nodes_[index]);
    if (resolved->kind == ScalarKind::kString) {
      if (auto string = stringText(index, *resolved)) text = *string;
    }
    return identityOf(*resolved, text, 's');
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
      auto data = base::DecodeBase64(text);
      return "s" + (data ? *data : std::string(text));
    }
    return identityOf(*resolved, text, 't');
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
    auto keyText = [this](const Node& key) {
      return key.kind == NodeKind::kScalar || key.kind == NodeKind::kAlias ? graph_.textOf(key)
                                                                           : std::string_view();
    };
    // The usual small mapping without duplicates is settled by comparing its keys pairwise, with
    // nothing allocated.
    constexpr size_t kPairwise = 16;
    uint32_t small[kPairwise];
    size_t count = 0;
    bool maybe_duplicates = false;
    for (uint32_t key = n + 1; key < nodes_[n].end && count < kPairwise; key = nextPair(key)) {
      const Node& node = nodes_[key];
      std::string_view text = keyText(node);
      for (size_t i = 0; i < count && !maybe_duplicates; ++i) {
        const Node& other = nodes_[small[i]];
        maybe_duplicates = other.kind == node.kind && keyText(other) == text;
      }
      if (maybe_duplicates) break;
      small[count++] = key;
    }
    if (!maybe_duplicates &&
        (count < kPairwise || nextPair(small[kPairwise - 1]) >= nodes_[n].end)) {
      return true;
    }
    std::vector<uint32_t> keys;
    for (uint32_t key = n + 1; key < nodes_[n].end; key = nextPair(key)) keys.push_back(key);
    if (keys.size() < 2) return true;
    std::unordered_map<KeyText, size_t, KeyTextHash> last_seen;
    std::vector<size_t> next_equal(keys.size(), SIZE_MAX);
    bool duplicates = false;
    for (size_t i = 0; i < keys.size(); ++i) {
      const Node& key = nodes_[keys[i]];
      KeyText text{key.kind, keyText(key)};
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
        addTypeError(second, fmt::format("line {}: mapping key {} already defined at line {}",
                                         second.line, base::Quote(keyText(first)), first.line));
      }
    }
    return false;
  }

  // Decodes the pairs of mapping `n` into `target`. Within a merge, keys already present (written
  // in the merging mapping, or merged earlier) are skipped; a merge key's mappings are applied
  // after the written pairs.
  Result<bool> decodeMapping(uint32_t n, MapTarget target, int depth, MarkTree* marks) {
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
      if (target.keys_resolved) {
        auto decoded = resolvedKey(key, depth + 1);
        if (!decoded) return Fail(decoded.error());
        key_text = *decoded;
        if (merged) identity = "s" + std::string(*key_text);
      } else if (target.string_keys) {
        auto decoded = decodeStringKey(key, depth + 1);
        if (!decoded) return Fail(decoded.error());
        if (!*decoded) continue;
        key_text = **decoded;
        if (merged) identity = "s" + std::string(*key_text);
      } else {
        json::JsonValue decoded_key;
        auto decoded = decodeValue(key, decoded_key, depth + 1, nullptr);
        if (!decoded) return decoded;
        if (!*decoded) continue;
        if (followAlias(key).kind != NodeKind::kScalar) {
          return fatal(nodes_[key],
                       fmt::format("yaml: line {}: invalid map key: {}", nodes_[key].line,
                                   decoded_key.is_array() ? kSeqTag : kMapTag));
        }
        if (merged) identity = decodedKeyIdentity(key);
      }
      if (merged && !merged->insert(std::move(identity)).second) continue;
      json::JsonValue decoded_value;
      if (marks != nullptr) {
        MarkTree value_marks;
        auto decoded = decodeValue(value, decoded_value, depth + 1, &value_marks);
        if (!decoded) return decoded;
        if (*decoded && target.members && key_text) {
          target.members->emplace_back(std::string(*key_text), std::move(decoded_value));
          value_marks.key_at = markOf(nodes_[key]);
          value_marks.key = std::string(*key_text);
          marks->members.push_back(std::move(value_marks));
        }
        continue;
      }
      auto decoded = decodeValue(value, decoded_value, depth + 1, nullptr);
      if (!decoded) return decoded;
      if (*decoded && target.members && key_text) {
        target.members->emplace_back(std::string(*key_text), std::move(decoded_value));
      }
    }
    merged_keys_ = merged;
    if (merge_value) {
      // The mappings merged in have keys of any kind.
      MapTarget merged_into{target.string_keys, target.members, false};
      if (auto ok = merge(n, *merge_value, merged_into, depth + 1, marks); !ok) {
        return Fail(ok.error());
      }
    }
    return true;
  }

  bool isMappingOrAliasOfOne(uint32_t n) const { return followAlias(n).kind == NodeKind::kMapping; }

  Status decodeIntoMap(uint32_t n, MapTarget target, int depth, MarkTree* marks) {
    if (auto ok = visit(n, depth); !ok) return ok;
    const Node& node = nodes_[n];
    if (node.kind == NodeKind::kAlias) {
      ++alias_depth_;
      auto ok = decodeIntoMap(node.target, target, depth, marks);
      --alias_depth_;
      return ok;
    }
    auto decoded = decodeMapping(n, target, depth, marks);
    if (!decoded) return Fail(decoded.error());
    return Ok();
  }

  // Applies the value of mapping `parent`'s merge key: a mapping, an alias of one, or a sequence
  // of those, of which earlier ones win.
  Status merge(uint32_t parent, uint32_t value, MapTarget target, int depth, MarkTree* marks) {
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
      return fatal(
          at, fmt::format("yaml: line {}: map merge requires map or sequence of maps as the value",
                          at.line));
    };
    Status status = Ok();
    if (node.kind == NodeKind::kSequence) {
      for (uint32_t child = value + 1; child < node.end && status; child = nodes_[child].end) {
        status = isMappingOrAliasOfOne(child) ? decodeIntoMap(child, target, depth, marks)
                                              : Status(wrong(nodes_[child]));
      }
    } else if (isMappingOrAliasOfOne(value)) {
      status = decodeIntoMap(value, target, depth, marks);
    } else {
      status = wrong(node);
    }
    merged_keys_ = outer;
    return status;
  }

  const Graph& graph_;
  const std::vector<Node>& nodes_;
  MarkTree* marks_;  // where the marks go; nullptr when they are not kept
  Mark fatal_at_;
  Mark first_type_error_;
  std::list<std::string> owned_;  // binary data decoded for keys, which are views
  std::vector<std::string> errors_;
  bool made_stand_in_ = false;
  bool made_from_data_ = false;
  MergedKeys* merged_keys_ = nullptr;
  uint64_t decode_count_ = 0;
  uint64_t alias_count_ = 0;
  int alias_depth_ = 0;
  uint64_t aliased_bytes_ = 0;
  uint64_t aliased_bytes_budget_;
};

}  // namespace

Result<Decoded> decodeDocument(const Graph& graph, size_t input_size, MarkTree* marks,
                               Mark* error_at) {
  Decoder decoder(graph, input_size, marks);
  auto decoded = decoder.decodeDocument();
  if (!decoded && error_at != nullptr) *error_at = decoder.errorMark();
  return decoded;
}

}  // namespace orvctl::yaml
