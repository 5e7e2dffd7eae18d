#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvctl::jsonschema {

// `ref` resolved against `base` as Go's net/url does it: RFC 3986 resolution in which every
// resolved relative path starts with "/", so "transport.json" against "schema.json" (or against
// nothing) gives "/transport.json". The fragment of `ref` is kept.
std::string ResolveReference(std::string_view base, std::string_view ref);

// The part of `uri` before "#", and the part after it (empty when there is none).
std::string_view WithoutFragment(std::string_view uri);
std::string_view Fragment(std::string_view uri);

// `text` with its %XX escapes decoded; nullopt for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view text);

// The reference tokens of a JSON pointer ("/a~1b/0" -> {"a/b", "0"}); nullopt when `pointer` is
// neither empty nor starts with "/".
std::optional<std::vector<std::string>> SplitJsonPointer(std::string_view pointer);

}  // namespace orvctl::jsonschema
