/*
 * Turns a JSON value into one compact text, so that values can be compared as strings. A recursive
 * writer walks the value, sorts object keys, drops repeated ones and leaves the spelling of
 * numbers and strings to the helpers in go_json; the two public functions differ only in whether
 * they append or return a new string.
 */
#include "orvctl/json/canonical_json.h"

#include <algorithm>
#include <vector>

#include "orvctl/json/go_json.h"

namespace orvctl::json {

namespace {

void AppendCanonicalValue(std::string& out, const JsonValue& value) {
  switch (value.type()) {
    case JsonType::kNull:
      out += "null";
      return;
    case JsonType::kBoolean:
      out += value.boolean() ? "true" : "false";
      return;
    case JsonType::kNumber:
      // A literal beyond float64 keeps its own text, which keeps it distinct.
      out += GoFloatText(value.number());
      return;
    case JsonType::kString:
      AppendGoJsonString(out, value.string());
      return;
    case JsonType::kArray: {
      out += '[';
      bool first = true;
      for (const auto& item : value.array()) {
        if (!first) out += ',';
        first = false;
        AppendCanonicalValue(out, item);
      }
      out += ']';
      return;
    }
    case JsonType::kObject: {
      // Pointers are sorted rather than members, which leaves the value untouched and copies no
      // subtrees.
      std::vector<const JsonValue::Member*> members;
      for (const auto& m : value.members()) members.push_back(&m);
      // Stable, and then the last of repeated keys wins, as in a decoded map.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (std::size_t i = 0; i < members.size(); ++i) {
        // Equal keys are neighbours after the sort, so a member is skipped while the next has the
        // same key: {"a":1,"a":2} gives {"a":2}.
        if (i + 1 < members.size() && members[i + 1]->first == members[i]->first) continue;
        // The index cannot decide on the comma, because the first members may have been skipped.
        if (!first) out += ',';
        first = false;
        AppendGoJsonString(out, members[i]->first);
        out += ':';
        AppendCanonicalValue(out, members[i]->second);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void AppendCanonicalJson(std::string& out, const JsonValue& value) {
  AppendCanonicalValue(out, value);
}

std::string CanonicalJson(const JsonValue& value) {
  std::string out;
  AppendCanonicalValue(out, value);
  return out;
}

}  // namespace orvctl::json
