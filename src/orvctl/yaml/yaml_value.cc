/*
 * Makes JSON values from resolved scalars, writes values as JSON text, and brings a value to the
 * form its text would read back as. What JSON cannot hold is carried inside the value as a number
 * literal with a reserved text, and a flag in Decoded tells whether one may be there.
 * checkEncodable looks for these and has to come before appendJSON, which would write them out
 * like any number. readBack replaces invalid UTF-8 and keeps the tree of marks in step with the
 * value.
 */
#include "orvctl/yaml/yaml_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "orvctl/base/utf8.h"
#include "orvctl/json/go_json.h"

namespace orvctl::yaml {

namespace {

template <class T>
json::JsonValue integerLiteral(T value) {
  char buffer[24];
  // A 64-bit integer takes at most 20 characters, sign included, so the buffer is large enough and
  // the error code needs no check.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return json::JsonValue::NumberLiteral(std::string(buffer, end));
}

bool isStandIn(std::string_view literal) {
  return literal == kNaNStandIn || literal == kPlusInfStandIn || literal == kMinusInfStandIn ||
         literal == kGeneralMappingStandIn;
}

// The first stand-in in `value`, in the order of the text; empty when there is none. With
// `path`, the steps to it are added there (and none when there is none).
std::string_view firstStandIn(const json::JsonValue& value, json::Location* path) {
  switch (value.type()) {
    case json::JsonType::kNumber:
      // The result is a view of the literal held by the value, which therefore has to outlive it.
      return isStandIn(value.number()) ? value.number() : std::string_view();
    case json::JsonType::kArray: {
      const auto& items = value.array();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (path != nullptr) path->push_back(json::Step::Index(i));
        if (auto found = firstStandIn(items[i], path); !found.empty()) return found;
        // Reached only when nothing was found below this item. On a find the function returns
        // before the step is removed, which leaves the full path in place.
        if (path != nullptr) path->pop_back();
      }
      return {};
    }
    case json::JsonType::kObject:
      for (const auto& [key, member] : value.members()) {
        if (path != nullptr) path->push_back(json::Step::Key(key));
        if (auto found = firstStandIn(member, path); !found.empty()) return found;
        if (path != nullptr) path->pop_back();
      }
      return {};
    default:
      return {};
  }
}

// `text` with each byte of invalid UTF-8 replaced by U+FFFD; true when something was replaced.
bool replaceInvalidUtf8(std::string& text) {
  if (base::IsValidUtf8(text)) return false;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t n = static_cast<unsigned char>(text[i]) < 0x80
                   ? 1
                   : base::ValidUtf8Length(std::string_view(text).substr(i));
    // Zero means that no valid character starts here. Only one byte is then passed over, so the
    // bytes after it are tried again: 80 41 C3 A9 FF becomes U+FFFD, "A", "é", U+FFFD.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  text = std::move(out);
  return true;
}

// Walks the value and its marks side by side, pairing children by index. Where the marks have no
// entry for a child, null is passed on and only the value is changed.
void readBackValue(json::JsonValue& value, MarkTree* marks) {
  switch (value.type()) {
    case json::JsonType::kString:
      if (!base::IsValidUtf8(value.string())) {
        std::string text = value.string();
        replaceInvalidUtf8(text);
        value = json::JsonValue::String(std::move(text));
      }
      break;
    case json::JsonType::kArray: {
      auto& items = value.array();
      for (std::size_t i = 0; i < items.size(); ++i) {
        readBackValue(items[i],
                      marks != nullptr && i < marks->items.size() ? &marks->items[i] : nullptr);
      }
      break;
    }
    case json::JsonType::kObject: {
      auto& members = value.object().members;
      bool renamed = false;
      for (std::size_t i = 0; i < members.size(); ++i) {
        auto& [key, member] = members[i];
        MarkTree* member_marks =
            marks != nullptr && i < marks->members.size() ? &marks->members[i] : nullptr;
        if (replaceInvalidUtf8(key)) {
          renamed = true;
          if (member_marks != nullptr) member_marks->key = key;
        }
        readBackValue(member, member_marks);
      }
      // Replacing bytes can put keys out of order or make them equal. Sorting waits until the loop
      // is done, since the pairing by index holds only while neither list has been reordered.
      if (renamed) {
        json::SortMembers(members);
        if (marks != nullptr) sortMarks(marks->members);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Sorts by key and keeps the last of equal keys. The stable sort leaves equal keys in their old
// order, and running unique from the back keeps the later one and gathers the survivors at the
// end. For b1, a, b2 the sorted list is a, b1, b2, and a and b2 remain once the front is erased.
void sortMarks(std::vector<MarkTree>& members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const MarkTree& a, const MarkTree& b) { return a.key < b.key; });
  auto last = std::unique(members.rbegin(), members.rend(),
                          [](const MarkTree& a, const MarkTree& b) { return a.key == b.key; });
  members.erase(members.begin(), last.base());
}

// The timestamp is moved out of `resolved`, which should not be used for it again. `stand_in` is
// set but never cleared, so one flag can serve many scalars. `text` matters only for strings.
json::JsonValue scalarValue(Resolved& resolved, std::string_view text, bool& stand_in) {
  switch (resolved.kind) {
    case ScalarKind::kNull:
      return json::JsonValue();
    case ScalarKind::kBool:
      return json::JsonValue::Boolean(resolved.boolean);
    case ScalarKind::kInt:
      return integerLiteral(resolved.integer);
    case ScalarKind::kUint:
      return integerLiteral(resolved.unsigned_integer);
    case ScalarKind::kFloat:
      if (std::isnan(resolved.number)) {
        stand_in = true;
        return json::JsonValue::NumberLiteral(std::string(kNaNStandIn));
      }
      if (std::isinf(resolved.number)) {
        stand_in = true;
        return json::JsonValue::NumberLiteral(
            std::string(resolved.number > 0 ? kPlusInfStandIn : kMinusInfStandIn));
      }
      return json::JsonValue::NumberLiteral(json::FormatGoFloat(resolved.number));
    case ScalarKind::kTimestamp:
      return json::JsonValue::String(std::move(resolved.timestamp));
    case ScalarKind::kString:
      break;
  }
  return json::JsonValue::String(std::string(text));
}

Status checkEncodable(const Decoded& decoded, json::Location* path) {
  if (!decoded.may_hold_unencodable) return Ok();
  std::string_view found = firstStandIn(decoded.value, path);
  if (found.empty()) return Ok();
  if (found == kGeneralMappingStandIn) {
    return Fail(fmt::format("json: unsupported type: {}", found));
  }
  return Fail(fmt::format("json: unsupported value: {}", found));
}

// Writes members in the order they are held and without spaces. Number literals are copied as they
// are, so their format was settled when they were made.
void appendJSON(std::string& out, const json::JsonValue& value) {
  switch (value.type()) {
    case json::JsonType::kNull:
      out += "null";
      break;
    case json::JsonType::kBoolean:
      out += value.boolean() ? "true" : "false";
      break;
    case json::JsonType::kNumber:
      out += value.number();
      break;
    case json::JsonType::kString:
      json::AppendGoJsonString(out, value.string());
      break;
    case json::JsonType::kArray: {
      out += '[';
      bool first = true;
      for (const auto& item : value.array()) {
        if (!first) out += ',';
        first = false;
        appendJSON(out, item);
      }
      out += ']';
      break;
    }
    case json::JsonType::kObject: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.members()) {
        if (!first) out += ',';
        first = false;
        json::AppendGoJsonString(out, key);
        out += ':';
        appendJSON(out, member);
      }
      out += '}';
      break;
    }
  }
}

// When the flag is unset, value and marks stay as they are; `marks` may be null.
void readBack(Decoded& decoded, MarkTree* marks) {
  if (decoded.may_hold_invalid_utf8) readBackValue(decoded.value, marks);
}

}  // namespace orvctl::yaml
