// YAML text in, JSON text or an error out. A JSON answer must be one valid JSON text, and the
// value handed to the validator without text must be exactly what that text reads back as, or
// fail with the same message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvctl/json/json_value.h"
#include "orvctl/yaml/yaml_to_json.h"
#include "tests/fuzz/json_same.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto json = orvctl::yaml::ParseYAMLToJSON(text);
  auto value = orvctl::yaml::ParseYAMLToValue(text);
  if (!json) {
    if (value || value.error().message() != json.error().message()) std::abort();
    return 0;
  }
  auto read = orvctl::json::ParseJson(*json, orvctl::json::KeyOrder::kSorted);
  if (!read || !value || !orvctl::fuzz::SameValue(*value, *read)) std::abort();
  return 0;
}
