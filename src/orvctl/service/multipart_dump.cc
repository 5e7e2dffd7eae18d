#include "orvctl/service/multipart_dump.h"

#include <memory>

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/service/body_readers.h"
#include "orvctl/service/multipart.h"

namespace orvctl::service {

std::string RenderMultipartDump(std::string_view boundary,
                                std::span<const MultipartPartDescription> parts) {
  // The writer itself frames the parts, so that the dump shows the very headers that are sent.
  MultipartWriter writer{std::string(boundary)};
  for (const auto& part : parts) {
    if (part.filename) {
      writer.AddFile(part.name, *part.filename,
                     std::make_shared<StringReader>(fmt::format(
                         "[content of {}: {} bytes]", base::Quote(*part.filename), part.size)));
    } else {
      writer.AddField(part.name, part.value);
    }
  }
  std::string text;
  char buffer[4096];
  while (true) {
    // The parts are all held in memory, so reading cannot fail.
    auto read = writer.Read(std::span<char>(buffer, sizeof buffer));
    if (!read || *read == 0) break;
    text.append(buffer, *read);
  }
  return text;
}

}  // namespace orvctl::service
