#pragma once

#include <string>

#include "orvctl/json/go_json.h"
#include "orvctl/json/json_value.h"

namespace orvctl::testing {

// A value written out with its number literals as they are and its object members in their
// stored order, so that two values compare as the validator sees them.
inline std::string LiteralForm(const json::JsonValue& value) {
  switch (value.type()) {
    case json::JsonType::kNull:
      return "null";
    case json::JsonType::kBoolean:
      return value.boolean() ? "true" : "false";
    case json::JsonType::kNumber:
      return std::string(value.number());
    case json::JsonType::kString:
      return json::GoJsonQuote(value.string());
    case json::JsonType::kArray: {
      std::string out = "[";
      for (const auto& item : value.array()) out += LiteralForm(item) + ",";
      return out + "]";
    }
    case json::JsonType::kObject: {
      std::string out = "{";
      for (const auto& [key, member] : value.members()) {
        out += json::GoJsonQuote(key) + ":" + LiteralForm(member) + ",";
      }
      return out + "}";
    }
  }
  return "?";
}

}  // namespace orvctl::testing
