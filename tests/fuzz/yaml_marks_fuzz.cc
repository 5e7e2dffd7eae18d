// The marks of a document are kept by the same decoding as its value: they must be found exactly
// when the conversion succeeds, and have the shape of that value, which is the one its JSON text
// reads back as (the same keys in the same order, as many items); or the conversion fails with
// the message and at a place.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvctl/json/json_value.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace {

bool sameShape(const orvctl::yaml::MarkTree& marks, const orvctl::json::JsonValue& value) {
  using orvctl::json::JsonType;
  if (marks.at.line == 0 || marks.at.column == 0) return false;
  if (value.type() == JsonType::kObject) {
    const auto& members = value.members();
    if (!marks.items.empty() || members.size() != marks.members.size()) return false;
    for (size_t i = 0; i < members.size(); ++i) {
      if (members[i].first != marks.members[i].key) return false;
      if (marks.members[i].key_at.line == 0) return false;
      if (!sameShape(marks.members[i], members[i].second)) return false;
    }
    return true;
  }
  if (!marks.members.empty()) return false;
  if (value.type() != JsonType::kArray) return marks.items.empty();
  const auto& items = value.array();
  if (items.size() != marks.items.size()) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!sameShape(marks.items[i], items[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto json = orvctl::yaml::ParseYAMLToJSON(text);
  orvctl::yaml::MarkTree marks;
  orvctl::yaml::Mark error_at;
  auto value = orvctl::yaml::ParseYAMLToValue(text, &marks, &error_at);
  if (!json) {
    if (value || value.error().message() != json.error().message() || error_at.line == 0) {
      std::abort();
    }
    return 0;
  }
  if (!value) std::abort();
  auto read = orvctl::json::ParseJson(*json, orvctl::json::KeyOrder::kSorted);
  if (!read || !(*read == *value) || !sameShape(marks, *value)) std::abort();
  return 0;
}
