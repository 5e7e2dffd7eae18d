#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvctl/schema/schema_kind.h"

namespace orvctl::workspace {

// The workspace: the directory at the root of a working copy that holds the test descriptions.
// What follows states, once, which files of it are documents, where they stand, the schema each
// is checked against, and which of them `validate` checks and `sync` uploads; `init` and the
// storage configuration write their documents where it says.
inline constexpr std::string_view kWorkspaceDir = ".orvane";

// The folders of the workspace whose documents are uploaded, in the order of their names.
inline constexpr std::string_view kDutsFolder = "duts";
inline constexpr std::string_view kStorageFolder = "storage";
inline constexpr std::string_view kWorkflowsFolder = "workflows";
inline constexpr std::array<std::string_view, 3> kDocumentFolders = {kDutsFolder, kStorageFolder,
                                                                     kWorkflowsFolder};

// Where a file stands, by its path relative to the workspace directory.
enum class Standing : std::uint8_t {
  kTop,        // directly in the workspace directory: README.md, notes.yaml
  kInFolder,   // directly in a folder of the workspace: workflows/x.yaml
  kInPlace,    // deeper, below a folder of kDocumentFolders: workflows/workflow-fw/workflow.yaml
  kElsewhere,  // deeper, below another folder: tests/a/b.yaml
};

// What `sync` does with a file of the workspace.
enum class Upload : std::uint8_t {
  kUploaded,
  kSkippedWithNote,  // left out with "Skipping <path>: Invalid directory structure"
  kLeftOut,          // left out without a word
};

// The layout's answer for one file of a workspace.
struct Placement {
  bool document = false;  // named as a document: ".yaml" or ".yml", in lower case
  schema::Schema schema = schema::Schema::TestSchema;  // for a document, by its name
  Standing standing = Standing::kTop;
  bool checked = false;  // `validate` checks it when it checks the workspace (or the folder)
  Upload upload = Upload::kLeftOut;
};

// `validate` checks every document of a folder of the workspace, also one that stands where no
// document belongs and that `sync` therefore leaves out (workflows/x.yaml, tests/a/b.yaml): the
// one place where the two differ. Documents directly in the workspace directory neither checks.
inline constexpr bool kValidateChecksMisplacedDocuments = true;

// Whether a file of this name is a document: its name ends in ".yaml" or ".yml".
bool IsDocumentName(std::string_view name);

// The schema of a document by its name alone, wherever it stands: workflow.yaml (or .yml) a
// workflow, pre and post a DUT's pre- or post-stage, storage a storage configuration, dut a DUT,
// any other a test. The names are case-sensitive: Workflow.yaml is a test.
schema::Schema SchemaOf(std::string_view name);

// Where a file at `relative` (below the workspace directory, "/" between its elements) stands.
Standing StandingOf(std::string_view relative);

// The layout's answer for the file at `relative` below the workspace directory.
Placement Place(std::string_view relative);

// Where `init` and the storage configuration write, relative to the workspace directory.
std::filesystem::path WorkflowFolder(std::string_view workflow);  // workflows/workflow-<name>
std::filesystem::path DutFolder(std::string_view dut);            // duts/dut-<name>
std::filesystem::path StorageFolder(std::string_view storage);    // storage/<name>
inline constexpr std::string_view kWorkflowFile = "workflow.yaml";
inline constexpr std::string_view kTestsFolder = "tests";  // in a workflow's folder
inline constexpr std::string_view kTestFile = "test.yaml";
inline constexpr std::string_view kDutFile = "dut.yaml";
inline constexpr std::string_view kPreStageFile = "pre.yaml";
inline constexpr std::string_view kPostStageFile = "post.yaml";
inline constexpr std::string_view kStorageFile = "storage.yaml";

}  // namespace orvctl::workspace
