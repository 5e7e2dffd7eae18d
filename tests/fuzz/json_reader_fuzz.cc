// The JSON reader of documents and schemas, in both key orders; what one order accepts the other
// accepts too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orvctl/json/json_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using orvctl::json::KeyOrder;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto as_written = orvctl::json::ParseJson(text, KeyOrder::kText);
  auto sorted = orvctl::json::ParseJson(text, KeyOrder::kSorted);
  if (as_written.has_value() != sorted.has_value()) std::abort();
  return 0;
}
