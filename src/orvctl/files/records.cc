#include "orvctl/files/records.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "orvctl/api/json_codec.h"
#include "orvctl/json/go_json.h"

namespace orvctl::files {

using api::Field;

// A file tree is kept as the JSON object it came as (found by argument-dependent lookup from
// the codec).
Status DecodeValue(api::Json& j, FileNode& out) {
  if (j.is_null()) return Ok();
  if (!j.is_object()) return Fail(api::TypeMismatch("object", j));
  out.entries = std::move(j);
  return Ok();
}
Status DecodeValue(json::PullReader& r, FileNode& out) {
  auto type = r.Peek();
  if (!type) return Fail(type.error());
  if (*type == json::JsonType::kNull) return r.ReadNull();
  if (*type != json::JsonType::kObject) return api::SkipMismatch(r, "object", *type);
  auto tree = r.ReadValue();
  if (!tree) return Fail(tree.error());
  out.entries = std::move(*tree);
  return Ok();
}
Result<api::Json> EncodeValue(const FileNode& value) {
  return value.entries.is_object() ? value.entries : api::Json();
}

// The field tables: key, member and omit rule of every record, in the order they are written.

constexpr auto recordFields(const Files*) {
  return std::tuple{Field{"id", &Files::id}, Field{"name", &Files::name},
                    Field{"file_tree", &Files::file_tree}};
}

constexpr auto recordFields(const PostFilesRequest*) {
  return std::tuple{Field{"name", &PostFilesRequest::name}};
}

constexpr auto recordFields(const UpdateFilesRequest*) {
  return std::tuple{Field{"name", &UpdateFilesRequest::name},
                    Field{"commands", &UpdateFilesRequest::commands}};
}

namespace {

// A file entry's value as the tree shows it: text bare, numbers in their shortest form ("12" for
// 12.0), true/false, "null", arrays compact.
std::string treeValueText(const api::Json& value) {
  if (value.is_object()) return "...";
  if (value.is_string()) return value.string();
  if (value.is_number()) {
    // An integer literal is shown as written, however large.
    std::string_view literal = value.number();
    if (literal.find_first_of(".eE") == std::string_view::npos) return std::string(literal);
    return json::GoFloatText(literal);
  }
  return api::DumpJson(value);
}

}  // namespace

std::string FileNode::String() const {
  if (!entries.is_object()) return "";
  // Entries in name order, so that the same tree always prints the same; of a repeated name the
  // last value stays.
  std::vector<std::pair<std::string_view, const api::Json*>> sorted;
  for (const auto& [name, value] : entries.members()) sorted.emplace_back(name, &value);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto last = std::unique(sorted.rbegin(), sorted.rend(),
                          [](const auto& a, const auto& b) { return a.first == b.first; });
  sorted.erase(sorted.begin(), last.base());
  std::string text;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const auto& [name, value] = sorted[i];
    std::string shown = treeValueText(*value);
    text += i + 1 == sorted.size() ? fmt::format("└── {}: {}\n", name, shown)
                                   : fmt::format("├── {}: {}\n", name, shown);
  }
  return text;
}

std::string Files::String() const {
  return fmt::format("\tName: {}\n\tFile-Tree:\n\t{}", name, file_tree.String());
}

}  // namespace orvctl::files

namespace orvctl::api {

ORVCTL_RECORD_JSON(files::Files)
ORVCTL_RECORD_JSON(files::PostFilesRequest)
ORVCTL_RECORD_JSON(files::UpdateFilesRequest)
ORVCTL_RECORD_JSON(files::FileNode)

}  // namespace orvctl::api
