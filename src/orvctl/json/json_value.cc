/*
 * Builds, searches, sorts and destroys JSON values held in one variant. Text becomes a value
 * through ParseJson, which has a PullReader read one value and then judge what follows it.
 * SortMembers gives a member list the order and the unique keys that Find relies on when it
 * searches a large object marked sorted. Find takes that mark on trust, so code that adds members
 * to such an object has to keep the order itself.
 */
#include "orvctl/json/json_value.h"

#include <algorithm>
#include <cstdint>

#include <fmt/core.h>

#include "orvctl/json/json_reader.h"

namespace orvctl::json {

JsonValue::~JsonValue() {
  auto* array = std::get_if<Array>(&data_);
  auto* object = std::get_if<Object>(&data_);
  if (array == nullptr && object == nullptr) return;
  // The usual shallow value goes away member by member, each container inside the one above
  // it; only below kRecursed levels are containers moved out and taken apart in a loop.
  constexpr int kRecursed = 64;
  // Counts the container destructors running inside one another on this thread, so the stack stays
  // bounded whichever value started the chain.
  static thread_local int nesting = 0;
  if (nesting < kRecursed) {
    ++nesting;
    if (array != nullptr) {
      // Clearing here, not leaving it to the variant, makes the children's destructors run while
      // the count is raised.
      array->clear();
    } else {
      object->members.clear();
    }
    --nesting;
    return;
  }
  std::vector<JsonValue> pending;
  // Moves the containers among `value`'s children to `pending`; what stays has no nesting.
  auto detach = [&pending](JsonValue& value) {
    if (auto* items = std::get_if<Array>(&value.data_)) {
      for (auto& item : *items) {
        if (item.is_array() || item.is_object()) pending.push_back(std::move(item));
      }
    } else if (auto* members = std::get_if<Object>(&value.data_)) {
      for (auto& member : members->members) {
        if (member.second.is_array() || member.second.is_object()) {
          pending.push_back(std::move(member.second));
        }
      }
    }
  };
  detach(*this);
  while (!pending.empty()) {
    // The value loses its containers to the list before it dies, so its own destructor meets
    // scalars and emptied containers and goes no deeper.
    JsonValue value = std::move(pending.back());
    pending.pop_back();
    detach(value);
  }
}

JsonValue JsonValue::Boolean(bool value) {
  JsonValue v;
  v.data_ = value;
  return v;
}

JsonValue JsonValue::NumberLiteral(std::string literal) {
  JsonValue v;
  // The wrapper selects the number alternative; a bare std::string would be stored as a string.
  // The literal is not checked here.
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

JsonValue JsonValue::EmptyObject(bool sorted) {
  JsonValue v;
  v.data_ = Object{{}, sorted};
  return v;
}

const JsonValue* JsonValue::Find(std::string_view key) const {
  const auto* object = std::get_if<Object>(&data_);
  if (object == nullptr) return nullptr;
  const auto& members = object->members;
  // Small objects, the usual case, are scanned: most keys differ in length, which is cheaper to
  // see than any comparison of their bytes.
  constexpr std::size_t kScanned = 16;
  if (object->sorted && members.size() > kScanned) {
    auto it = std::lower_bound(members.begin(), members.end(), key,
                               [](const Member& m, std::string_view k) { return m.first < k; });
    if (it != members.end() && it->first == key) return &it->second;
    return nullptr;
  }
  // Backwards, so that the last of several equal keys is found first in an object kept in text
  // order.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first.size() == key.size() && it->first == key) return &it->second;
  }
  return nullptr;
}

void SortMembers(std::vector<JsonValue::Member>& members) {
  auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Objects are small: an insertion sort (stable too) spares stable_sort's buffer.
  constexpr std::size_t kInsertionSorted = 32;
  if (members.size() <= kInsertionSorted) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      // A strict comparison leaves equal keys in their order, which the removal below depends on.
      if (!less(members[i], members[i - 1])) continue;
      JsonValue::Member moving = std::move(members[i]);
      std::size_t j = i;
      for (; j > 0 && less(moving, members[j - 1]); --j) members[j] = std::move(members[j - 1]);
      members[j] = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), less);
  }
  // Run in reverse, unique keeps the last of equal keys and packs the survivors at the back. From
  // b:1, a:2, b:3 the sort makes a:2, b:1, b:3; a:2 and b:3 end up in the last two places and the
  // one before them is erased.
  auto last = std::unique(members.rbegin(), members.rend(),
                          [](const auto& a, const auto& b) { return a.first == b.first; });
  members.erase(members.begin(), last.base());
}

std::string_view TypeName(JsonType type) {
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
  return "null";
}

Result<JsonValue> ParseJson(std::string_view text, const ReadOptions& options) {
  PullReader reader(text, options);
  auto value = reader.ReadValue();
  if (!value) return value;
  if (auto finished = reader.Finish(); !finished) return Fail(finished.error());
  return value;
}

}  // namespace orvctl::json
