#include "orvctl/yaml/yaml_direct.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvctl/yaml/yaml_events.h"
#include "orvctl/yaml/yaml_graph.h"
#include "orvctl/yaml/yaml_scalar.h"

namespace orvctl::yaml {

namespace {

// Deeper documents are left to the graph, which applies the depth limit with its messages.
constexpr size_t kMaxDirectDepth = kMaxDepth / 2;
constexpr size_t kNoSlot = SIZE_MAX;

// Builds the value from the events of the document's nodes. Finished children wait on scratch
// stacks (members_ for a mapping, items_ for a sequence) until their container closes and is
// allocated once, at its size.
class DirectDecoder {
 public:
  // Readies the decoder for a document. The scratch stacks keep their room from one document to
  // the next, unless a large document made it large.
  void reset() {
    constexpr size_t kKeptRoom = 4096;
    auto clear = [](auto& stack) {
      if (stack.capacity() > kKeptRoom) {
        std::remove_reference_t<decltype(stack)>().swap(stack);
      } else {
        stack.clear();
      }
    };
    clear(frames_);
    clear(members_);
    clear(items_);
    clear(order_);
    root_ = json::JsonValue();
    done_ = false;
    block_root_ = false;
    made_stand_in_ = false;
  }

  // Takes one node event; false when the document needs the graph.
  bool take(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_SCALAR_EVENT:
        return scalar(event.data.scalar);
      case YAML_SEQUENCE_START_EVENT:
        return event.data.sequence_start.anchor == nullptr &&
               event.data.sequence_start.tag == nullptr &&
               open(false, event.data.sequence_start.style != YAML_FLOW_SEQUENCE_STYLE);
      case YAML_MAPPING_START_EVENT:
        return event.data.mapping_start.anchor == nullptr &&
               event.data.mapping_start.tag == nullptr &&
               open(true, event.data.mapping_start.style != YAML_FLOW_MAPPING_STYLE);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        return close();
      default:
        return false;
    }
  }

  bool done() const { return done_; }
  bool blockRoot() const { return block_root_; }
  bool madeStandIn() const { return made_stand_in_; }
  json::JsonValue takeValue() { return std::move(root_); }

 private:
  struct Frame {
    bool mapping;
    bool expect_key;  // a mapping's next node is a key
    bool slot_in_members;
    size_t start;  // the first child on the scratch stack
    size_t slot;   // where the container goes once closed; kNoSlot for the root
  };

  bool scalar(const decltype(yaml_event_t::data.scalar)& s) {
    if (s.anchor != nullptr || s.tag != nullptr || frames_.empty()) return false;
    std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
    // Quoted and block scalars are strings by their style.
    bool quoted = s.style != YAML_PLAIN_SCALAR_STYLE && s.style != YAML_ANY_SCALAR_STYLE;
    Frame& top = frames_.back();
    if (top.mapping && top.expect_key) {
      // A plain "<<" is the merge key.
      if (!quoted && mayResolveBeyondString(text) && resolvePlain(text, true).tag != kStrTag) {
        return false;
      }
      if (!quoted && text == "<<") return false;
      key_.assign(text);
      top.expect_key = false;
      return true;
    }
    auto value = [&]() -> json::JsonValue {
      if (quoted || !mayResolveBeyondString(text))
        return json::JsonValue::String(std::string(text));
      Resolved resolved = resolvePlain(text, true);
      return scalarValue(resolved, text, made_stand_in_);
    };
    if (top.mapping) {
      members_.emplace_back(std::move(key_), value());
      top.expect_key = true;
    } else {
      items_.push_back(value());
    }
    return true;
  }

  bool open(bool mapping, bool block) {
    Frame frame{mapping, true, false, 0, kNoSlot};
    if (frames_.empty()) {
      if (!mapping) return false;
      block_root_ = block;
    } else {
      if (frames_.size() >= kMaxDirectDepth) return false;
      Frame& top = frames_.back();
      if (top.mapping) {
        if (top.expect_key) return false;  // a key that is a collection
        frame.slot = members_.size();
        frame.slot_in_members = true;
        members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key_)),
                              std::forward_as_tuple());
        top.expect_key = true;
      } else {
        frame.slot = items_.size();
        items_.emplace_back();
      }
    }
    frame.start = mapping ? members_.size() : items_.size();
    frames_.push_back(frame);
    return true;
  }

  bool close() {
    Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.mapping && !orderKeys(frame.start)) return false;
    json::JsonValue value = frame.mapping ? mappingOf(frame.start) : sequenceOf(frame.start);
    if (frame.slot == kNoSlot) {
      root_ = std::move(value);
      done_ = true;
    } else if (frame.slot_in_members) {
      members_[frame.slot].second = std::move(value);
    } else {
      items_[frame.slot] = std::move(value);
    }
    return true;
  }

  // Puts the positions of the members from `start` on in order_, in key order (bytewise, as
  // json::SortMembers has it), so that each member is moved once. False for a key written twice,
  // which the graph reports with both lines.
  bool orderKeys(size_t start) {
    size_t count = members_.size() - start;
    auto key = [this, start](uint32_t i) -> const std::string& {
      return members_[start + i].first;
    };
    order_.resize(count);
    std::iota(order_.begin(), order_.end(), uint32_t{0});
    // Most keys differ in their first byte, which settles the order without a call.
    auto less = [&key](uint32_t a, uint32_t b) {
      const std::string& x = key(a);
      const std::string& y = key(b);
      if (!x.empty() && !y.empty() && x[0] != y[0]) {
        return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
      }
      return x < y;
    };
    // Mappings are small: an insertion sort, std::sort for the large ones.
    constexpr size_t kInsertionSorted = 32;
    if (count <= kInsertionSorted) {
      for (size_t i = 1; i < count; ++i) {
        uint32_t moving = order_[i];
        size_t j = i;
        for (; j > 0 && less(moving, order_[j - 1]); --j) order_[j] = order_[j - 1];
        order_[j] = moving;
      }
    } else {
      std::sort(order_.begin(), order_.end(), less);
    }
    for (size_t i = 1; i < count; ++i) {
      if (key(order_[i - 1]) == key(order_[i])) return false;
    }
    return true;
  }

  // The object of the members from `start` on, taken off the stack in the order orderKeys found.
  json::JsonValue mappingOf(size_t start) {
    json::JsonValue value = json::JsonValue::EmptyObject(true);
    auto& members = value.object().members;
    members.reserve(order_.size());
    for (uint32_t i : order_) members.push_back(std::move(members_[start + i]));
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(start), members_.end());
    return value;
  }

  // The array of the items from `start` on, taken off the stack.
  json::JsonValue sequenceOf(size_t start) {
    json::JsonValue value = json::JsonValue::EmptyArray();
    auto& items = value.array();
    auto first = items_.begin() + static_cast<std::ptrdiff_t>(start);
    items.reserve(items_.size() - start);
    items.insert(items.end(), std::make_move_iterator(first),
                 std::make_move_iterator(items_.end()));
    items_.erase(first, items_.end());
    return value;
  }

  std::vector<Frame> frames_;
  std::vector<json::JsonValue::Member> members_;
  std::vector<json::JsonValue> items_;
  std::vector<uint32_t> order_;  // positions of a closing mapping's members, in key order
  std::string key_;              // the key whose value comes next
  json::JsonValue root_;
  bool done_ = false;
  bool block_root_ = false;
  bool made_stand_in_ = false;
};

}  // namespace

Result<DirectOutcome> decodeDirect(std::string_view source, Decoded& out) {
  EventParser parser(source);
  auto started = parser.startDocument();
  if (!started) return Fail(started.error());
  if (!*started) return DirectOutcome::kNoDocument;
  // One decoder for every document of the thread, so that its stacks are allocated once.
  thread_local DirectDecoder decoder;
  decoder.reset();
  while (!decoder.done()) {
    if (!parser.next()) return Fail(parser.error());
    if (!decoder.take(parser.event())) return DirectOutcome::kNeedsGraph;
  }
  if (auto ok = parser.endDocument(decoder.blockRoot()); !ok) return Fail(ok.error());
  out.value = decoder.takeValue();
  out.may_hold_unencodable = decoder.madeStandIn();
  out.may_hold_invalid_utf8 = false;
  return DirectOutcome::kDecoded;
}

}  // namespace orvctl::yaml
