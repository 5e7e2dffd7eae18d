/*
 * Decides from a relative path alone, without touching the disk, how a workspace file is treated.
 * Place combines the parts: StandingOf counts path levels, IsDocumentName and SchemaOf look at the
 * last element, and the switch turns the standing into the checked and upload answers. The folder
 * functions build the paths that writers use.
 */
#include "orvctl/workspace/layout.h"

#include <algorithm>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"

namespace orvctl::workspace {

namespace {

// The name without its ending ".yaml" or ".yml"; empty when it has neither.
std::string_view stemOf(std::string_view name) {
  // "pre.yml" gives "pre"; "dut.yaml.bak" gives an empty stem, which SchemaOf turns into the test
  // schema.
  for (std::string_view ending : {std::string_view(".yaml"), std::string_view(".yml")}) {
    if (base::EndsWith(name, ending)) return name.substr(0, name.size() - ending.size());
  }
  return {};
}

}  // namespace

bool IsDocumentName(std::string_view name) {
  return base::EndsWith(name, ".yaml") || base::EndsWith(name, ".yml");
}

schema::Schema SchemaOf(std::string_view name) {
  std::string_view stem = stemOf(name);
  if (stem == "workflow") return schema::Schema::WorkflowSchema;
  if (stem == "pre" || stem == "post") return schema::Schema::DUTPrePostSchema;
  if (stem == "storage") return schema::Schema::StorageSchema;
  if (stem == "dut") return schema::Schema::DUTSchema;
  return schema::Schema::TestSchema;
}

Standing StandingOf(std::string_view relative) {
  std::size_t slash = relative.find('/');
  if (slash == std::string_view::npos) return Standing::kTop;
  // One slash means the file sits directly in a folder, whichever folder that is; only deeper
  // paths are compared with kDocumentFolders.
  if (relative.find('/', slash + 1) == std::string_view::npos) return Standing::kInFolder;
  std::string_view folder = relative.substr(0, slash);
  bool uploaded =
      std::find(kDocumentFolders.begin(), kDocumentFolders.end(), folder) != kDocumentFolders.end();
  return uploaded ? Standing::kInPlace : Standing::kElsewhere;
}

Placement Place(std::string_view relative) {
  Placement placement;
  placement.standing = StandingOf(relative);
  std::string_view name = base::BaseName(relative);
  placement.document = IsDocumentName(name);
  // Other files keep the defaults, unchecked and silently left out, but their standing is already
  // filled in.
  if (!placement.document) return placement;
  placement.schema = SchemaOf(name);
  switch (placement.standing) {
    case Standing::kTop:
      placement.upload = Upload::kSkippedWithNote;
      break;
    case Standing::kInFolder:
      placement.checked = kValidateChecksMisplacedDocuments;
      placement.upload = Upload::kSkippedWithNote;
      break;
    case Standing::kInPlace:
      placement.checked = true;
      placement.upload = Upload::kUploaded;
      break;
    case Standing::kElsewhere:
      placement.checked = kValidateChecksMisplacedDocuments;
      placement.upload = Upload::kLeftOut;
      break;
  }
  return placement;
}

std::filesystem::path WorkflowFolder(std::string_view workflow) {
  return std::filesystem::path(kWorkflowsFolder) / fmt::format("{}-{}", "workflow", workflow);
}

std::filesystem::path DutFolder(std::string_view dut) {
  return std::filesystem::path(kDutsFolder) / fmt::format("{}-{}", "dut", dut);
}

std::filesystem::path StorageFolder(std::string_view storage) {
  // Unlike the other two, the storage folder carries no prefix: "images" gives storage/images.
  return std::filesystem::path(kStorageFolder) / std::string(storage);
}

}  // namespace orvctl::workspace
