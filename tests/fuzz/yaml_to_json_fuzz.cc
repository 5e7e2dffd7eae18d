// YAML text in, JSON text or an error out. A JSON answer must be one valid JSON text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "orvctl/yaml/yaml_to_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto json = orvctl::yaml::ParseYAMLToJSON(text);
  if (json && !nlohmann::json::accept(*json)) std::abort();
  return 0;
}
