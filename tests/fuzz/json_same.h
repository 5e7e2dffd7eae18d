#pragma once

#include <cstddef>

#include "orvctl/json/json_value.h"

namespace orvctl::fuzz {

// Exact equality of two values: number literals as written, strings byte for byte, members in
// stored order. Both values come from the YAML conversion, which caps the nesting, so the
// recursion is bounded.
inline bool SameValue(const json::JsonValue& a, const json::JsonValue& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::JsonType::kNull:
      return true;
    case json::JsonType::kBoolean:
      return a.boolean() == b.boolean();
    case json::JsonType::kNumber:
      return a.number() == b.number();
    case json::JsonType::kString:
      return a.string() == b.string();
    case json::JsonType::kArray: {
      if (a.array().size() != b.array().size()) return false;
      for (size_t i = 0; i < a.array().size(); ++i) {
        if (!SameValue(a.array()[i], b.array()[i])) return false;
      }
      return true;
    }
    case json::JsonType::kObject: {
      if (a.members().size() != b.members().size()) return false;
      for (size_t i = 0; i < a.members().size(); ++i) {
        if (a.members()[i].first != b.members()[i].first) return false;
        if (!SameValue(a.members()[i].second, b.members()[i].second)) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace orvctl::fuzz
