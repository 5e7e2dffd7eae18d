/*
 * Provides the JSON value type and the parser that fills it. ParseJson drives nlohmann's event
 * parser with a Builder, which collects finished children on scratch stacks and moves them into
 * their container when it closes; the outermost value becomes the root. Numbers are kept as text.
 * The key order chosen for parsing is recorded in each object, and Find relies on that flag to
 * choose between binary search and a backward scan.
 */
#include "orvctl/schema/json_value.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace orvctl::schema {

std::string_view JsonTypeName(JsonType type) {
  switch (type) {
    case JsonType::kNull:
      return "null";
    case JsonType::kBoolean:
      return "boolean";
    case JsonType::kNumber:
      return "number";
    case JsonType::kString:
      return "string";
    case JsonType::kArray:
      return "array";
    case JsonType::kObject:
      return "object";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

JsonValue JsonValue::Boolean(bool value) {
  JsonValue v;
  v.data_ = value;
  return v;
}

// The text is stored unchecked; callers must pass a valid JSON number.
JsonValue JsonValue::NumberLiteral(std::string literal) {
  JsonValue v;
  v.data_ = Number{std::move(literal)};
  return v;
}

JsonValue JsonValue::String(std::string value) {
  JsonValue v;
  v.data_ = std::move(value);
  return v;
}

JsonValue JsonValue::EmptyArray() {
  JsonValue v;
  v.data_ = Array{};
  return v;
}

// `sorted` is a promise by the caller: once members are filled in, they must be in byte order of
// their keys without repeats, or Find may miss them.
JsonValue JsonValue::EmptyObject(bool sorted) {
  JsonValue v;
  v.data_ = Object{{}, sorted};
  return v;
}

// Returns nullptr for a missing key and also for a value that is not an object. The pointer leads
// into this value, so it must not be used after the members change.
const JsonValue* JsonValue::Find(std::string_view key) const {
  const auto* object = std::get_if<Object>(&data_);
  if (object == nullptr) return nullptr;
  const auto& members = object->members;
  if (object->sorted) {
    auto it = std::lower_bound(members.begin(), members.end(), key,
                               [](const Member& m, std::string_view k) { return m.first < k; });
    if (it != members.end() && it->first == key) return &it->second;
    return nullptr;
  }
  // Scans from the back so that the last of repeated keys wins: for a:1, a:2 it finds 2, the same
  // answer a sorted object gives.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

namespace {

// Builds a JsonValue from nlohmann's SAX events; nlohmann hands over the literal text of every
// non-integer number, and integers are printed back exactly, so no number is ever rounded.
// Children of open containers wait on scratch stacks, so that each container is allocated once,
// at its exact size, when it closes.
class Builder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit Builder(KeyOrder order) : sorted_(order == KeyOrder::kSorted) {}

  bool null() { return Put(JsonValue()); }
  bool boolean(bool value) { return Put(JsonValue::Boolean(value)); }
  bool number_integer(number_integer_t value) { return PutInteger(value); }
  bool number_unsigned(number_unsigned_t value) { return PutInteger(value); }
  // The converted double is ignored, as it may be rounded; the literal is kept, so 1.10 stays
  // 1.10.
  bool number_float(number_float_t, const string_t& literal) {
    return Put(JsonValue::NumberLiteral(literal));
  }
  bool string(string_t& value) { return Put(JsonValue::String(std::move(value))); }
  // JSON text has no binary values; returning false would stop the parse.
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return Open(true); }
  // The key waits here until the next event: Put uses it for a plain value, Open stores it in the
  // frame for a container.
  bool key(string_t& key) {
    pending_key_ = std::move(key);
    return true;
  }
  bool end_object() {
    // Everything from frame.start on belongs to this object, since nested containers have already
    // taken their children off. In {"a":{"b":1}} the inner object takes b from index 0, and only
    // then is a pushed there.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    JsonValue object = JsonValue::EmptyObject(sorted_);
    auto& members = object.object().members;
    members.reserve(members_.size() - frame.start);
    for (std::size_t i = frame.start; i < members_.size(); ++i) {
      members.push_back(std::move(members_[i]));
    }
    // Drops the moved-out slots. This must precede Put, which may push this object onto the same
    // stack as a member of its parent.
    members_.resize(frame.start);
    if (sorted_) SortMembers(members);
    // Keys inside the object have overwritten pending_key_, so the object's own key is restored
    // for Put. Under an array or at the root it goes unused.
    pending_key_ = std::move(frame.key);
    return Put(std::move(object));
  }
  bool start_array(std::size_t) { return Open(false); }
  bool end_array() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    JsonValue array = JsonValue::EmptyArray();
    auto& items = array.array();
    items.reserve(values_.size() - frame.start);
    for (std::size_t i = frame.start; i < values_.size(); ++i) {
      items.push_back(std::move(values_[i]));
    }
    // As for objects, the stack is cut back before Put, which may push this array onto it.
    values_.resize(frame.start);
    pending_key_ = std::move(frame.key);
    return Put(std::move(array));
  }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::json::exception& e) {
    error_ = fmt::format("invalid JSON at byte {}: {}", position, ReaderMessage(e.what()));
    return false;
  }

  // Moves the root out, so call it once, after a successful parse.
  JsonValue TakeRoot() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    bool is_object;
    std::size_t start;  // first child on the scratch stack
    std::string key;    // where the container goes in its parent object
  };

  template <class Int>
  bool PutInteger(Int value) {
    // A 64-bit integer needs at most 20 characters, sign included, so the conversion cannot run
    // out of room.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Put(JsonValue::NumberLiteral(std::string(buffer, end)));
  }

  // Called after a container's own frame is popped, so the top frame is the parent. With no frame
  // left, the value is the root.
  bool Put(JsonValue value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (frames_.back().is_object) {
      members_.emplace_back(std::move(pending_key_), std::move(value));
    } else {
      values_.push_back(std::move(value));
    }
    return true;
  }

  bool Open(bool is_object) {
    // Up to kMaxJsonDepth containers may be open at once; the next is refused. This also bounds
    // code that recurses over the tree, such as the canonical writer.
    if (frames_.size() >= kMaxJsonDepth) {
      error_ = fmt::format("invalid JSON: nesting deeper than {} levels", kMaxJsonDepth);
      return false;
    }
    std::size_t start = is_object ? members_.size() : values_.size();
    frames_.push_back(Frame{is_object, start, std::move(pending_key_)});
    return true;
  }

  // Byte order; of repeated keys the last value stays, as in a decoded map.
  static void SortMembers(std::vector<JsonValue::Member>& members) {
    // Stability keeps repeated keys in document order, which the next step depends on.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Running backwards, unique keeps the last of each run and gathers the survivors at the end:
    // a1, a2, b3 keeps a2, b3, and the erase removes the one slot in front.
    auto last = std::unique(members.rbegin(), members.rend(),
                            [](const auto& a, const auto& b) { return a.first == b.first; });
    members.erase(members.begin(), last.base());
  }

  // nlohmann words its messages "[json.exception.parse_error.101] parse error at line 1,
  // column 7: syntax error ..."; the position is reported separately.
  static std::string_view ReaderMessage(std::string_view what) {
    // Each prefix is cut only if it is found, so a message worded differently passes through
    // whole. The result is a view into `what` and must be used while that text lives.
    if (what.starts_with("[json.exception.")) {
      auto close = what.find("] ");
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    if (what.starts_with("parse error")) {
      auto colon = what.find(": ");
      if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
    }
    return what;
  }

  bool sorted_;
  JsonValue root_;
  std::vector<Frame> frames_;
  std::vector<JsonValue> values_;
  std::vector<JsonValue::Member> members_;
  std::string pending_key_;
  std::string error_;
};

}  // namespace

Result<JsonValue> ParseJson(std::string_view text, KeyOrder order) {
  Builder builder(order);
  bool ok = false;
  // The one place that calls nlohmann-json: its exceptions stop here.
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {
    return Fail(fmt::format("invalid JSON: {}", e.what()));
  }
  // Covers a parse stopped by a callback; the fallback text serves a stop that left no message.
  if (!ok) return Fail(builder.error().empty() ? "invalid JSON" : builder.error());
  return builder.TakeRoot();
}

}  // namespace orvctl::schema
