// The carried schema set: how its files fit together, and the verdicts that the set gives on
// small workspace documents.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "orvctl/schema/embedded_fs.h"

namespace orvctl::schema {
namespace {

using nlohmann::json;

// Every ".json" file of the set, by path, parsed; a file that does not parse fails the test.
std::map<std::string, json> loadSet(const std::string& dir = "json-schemas") {
  std::map<std::string, json> files;
  auto entries = EmbeddedFS::ReadDir(dir);
  EXPECT_TRUE(entries.has_value());
  if (!entries) return files;
  for (const EmbeddedEntry& entry : *entries) {
    const std::string path = dir + "/" + entry.name;
    if (entry.is_dir) {
      files.merge(loadSet(path));
      continue;
    }
    if (!path.ends_with(".json")) continue;
    auto text = EmbeddedFS::ReadFile(path);
    EXPECT_TRUE(text.has_value()) << path;
    if (!text) continue;
    json doc = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    EXPECT_FALSE(doc.is_discarded()) << path << " is not JSON";
    files.emplace(path, std::move(doc));
  }
  return files;
}

// Every "$ref" value anywhere below `node`.
void collectRefs(const json& node, std::vector<std::string>& refs) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      if (key == "$ref" && value.is_string()) {
        refs.push_back(value.get<std::string>());
      } else {
        collectRefs(value, refs);
      }
    }
  } else if (node.is_array()) {
    for (const json& value : node) collectRefs(value, refs);
  }
}

TEST(SchemaSet, FilesDeclareDraft07AndTheirBaseNameAsId) {
  const auto files = loadSet();
  EXPECT_EQ(files.size(), 34u);
  std::set<std::string> ids;
  for (const auto& [path, doc] : files) {
    SCOPED_TRACE(path);
    EXPECT_EQ(doc.value("$schema", ""), "http://json-schema.org/draft-07/schema#");
    EXPECT_EQ(doc.value("$id", ""), BaseName(path));
    EXPECT_TRUE(ids.insert(doc.value("$id", "")).second) << "duplicate $id";
  }
}

TEST(SchemaSet, ReferencesAreBareNamesOfFilesInTheSet) {
  const auto files = loadSet();
  std::set<std::string> ids;
  for (const auto& [path, doc] : files) ids.insert(doc.value("$id", ""));
  std::set<std::string> referenced;
  for (const auto& [path, doc] : files) {
    SCOPED_TRACE(path);
    std::vector<std::string> refs;
    collectRefs(doc, refs);
    for (const std::string& ref : refs) {
      EXPECT_EQ(ref.find('/'), std::string::npos) << ref;
      EXPECT_TRUE(ids.contains(ref)) << ref;
      referenced.insert(ref);
    }
  }
  // Only the five roots stand on their own; everything else is reachable by reference.
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    const bool root = id == "schema.json" || id == "workflow-schema.json" || id == "dut-schema.json" ||
                      id == "dut-pre-post-schema.json" || id == "storage-schema.json";
    EXPECT_NE(referenced.contains(id), root);
  }
}

TEST(SchemaSet, StepsAreOfferedInCatalogueOrder) {
  const std::vector<std::string> want = {
      "archive.json",          "binarly.json",          "bios-certificate-management.json",
      "bios-get-setting.json", "bios-set-setting.json", "chipsec.json",
      "cmd.json",              "copy.json",             "cpuload.json",
      "cpuset.json",           "cpustats.json",         "dutctl.json",
      "firmware-version.json", "fwhunt.json",           "fwts.json",
      "hsi.json",              "hwaas.json",            "pikvm.json",
      "ping.json",             "robot.json",            "s0ix-selftest.json",
      "secureboot-management.json", "sleep.json",      "qemu.json",
      "sysbench.json"};
  const auto files = loadSet();
  const json::json_pointer stage_steps("/properties/steps/items/anyOf");
  const json::json_pointer pre_post_steps("/items/anyOf");
  for (const auto& [path, list] :
       {std::pair{"json-schemas/stage-schema.json", files.at("json-schemas/stage-schema.json").at(stage_steps)},
        std::pair{"json-schemas/pre-post-schema.json",
                  files.at("json-schemas/pre-post-schema.json").at(pre_post_steps)}}) {
    SCOPED_TRACE(path);
    std::vector<std::string> got;
    for (const json& alternative : list) got.push_back(alternative.value("$ref", ""));
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace orvctl::schema
