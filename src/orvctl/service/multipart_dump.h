#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvctl::service {

// What a multipart/form-data body holds, part by part, for its verbose dump.
struct MultipartPartDescription {
  std::string name;                     // the form field name
  std::optional<std::string> filename;  // set for a file part
  std::string value;                    // a field's value
  std::uint64_t size = 0;               // a file part's size in bytes
};

// The body that MultipartWriter writes for `parts` with `boundary`, except that each file part's
// content is one line naming the file and its size: raw file bytes on a terminal could carry
// escape sequences and flood the screen.
std::string RenderMultipartDump(std::string_view boundary,
                                std::span<const MultipartPartDescription> parts);

}  // namespace orvctl::service
