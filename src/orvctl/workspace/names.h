#pragma once

#include <optional>
#include <string_view>

namespace orvctl::workspace {

// Why `name` cannot name a workflow, a device or a storage, or nullopt when it can: "it is not
// valid UTF-8", "it must not contain control characters" or "it must not contain \"/\"". Such a
// name is written into YAML documents and directory names, where a line break would add keys to
// a document, invalid UTF-8 would make it unreadable and a separator would place it elsewhere.
std::optional<std::string_view> nameFault(std::string_view name);

}  // namespace orvctl::workspace
