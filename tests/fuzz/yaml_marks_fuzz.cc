// The marks of a document are read by the same decoding as its value: they must be found exactly
// when the conversion succeeds, and have the shape of the value that its JSON text reads back as
// (the same keys in the same order, as many items), or fail with the same message.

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
  orvctl::yaml::Mark error_at;
  auto marks = orvctl::yaml::ReadMarks(text, &error_at);
  if (!json) {
    if (marks || marks.error().message() != json.error().message() || error_at.line == 0) {
      std::abort();
    }
    return 0;
  }
  if (!marks) std::abort();
  // Keys made of decoded data that is not UTF-8 may read back as one: their marks stay apart.
  if (json->find("\\ufffd") != std::string::npos) return 0;
  auto read = orvctl::json::ParseJson(*json, orvctl::json::KeyOrder::kSorted);
  if (!read || !sameShape(*marks, *read)) std::abort();
  return 0;
}
