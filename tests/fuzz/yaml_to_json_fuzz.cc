// YAML text in, JSON text or an error out. A JSON answer must be one valid JSON text, and the
// value handed to the validator without text must be exactly what that text reads back as, or
// fail with the same message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "orvctl/json/json_value.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace {

using orvctl::json::JsonType;
using orvctl::json::JsonValue;

// Exact equality: number literals as written, members in stored order. The conversion caps the
// nesting, so the recursion is bounded.
bool Same(const JsonValue& a, const JsonValue& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case JsonType::kNull:
      return true;
    case JsonType::kBoolean:
      return a.boolean() == b.boolean();
    case JsonType::kNumber:
      return a.number() == b.number();
    case JsonType::kString:
      return a.string() == b.string();
    case JsonType::kArray: {
      if (a.array().size() != b.array().size()) return false;
      for (size_t i = 0; i < a.array().size(); ++i) {
        if (!Same(a.array()[i], b.array()[i])) return false;
      }
      return true;
    }
    case JsonType::kObject: {
      if (a.members().size() != b.members().size()) return false;
      for (size_t i = 0; i < a.members().size(); ++i) {
        if (a.members()[i].first != b.members()[i].first) return false;
        if (!Same(a.members()[i].second, b.members()[i].second)) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto json = orvctl::yaml::ParseYAMLToJSON(text);
  auto value = orvctl::yaml::ParseYAMLToValue(text);
  if (!json) {
    if (value || value.error().message() != json.error().message()) std::abort();
    return 0;
  }
  if (!nlohmann::json::accept(*json)) std::abort();
  auto read = orvctl::json::ParseJson(*json, orvctl::json::KeyOrder::kSorted);
  if (!read || !value || !Same(*value, *read)) std::abort();
  return 0;
}
