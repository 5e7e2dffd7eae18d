#include "orvctl/workspace/layout.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/schema/validate_schema.h"
#include "orvctl/workspace/init_repository.h"
#include "orvctl/workspace/storage_config.h"
#include "tests/support/git_fixture.h"

namespace orvctl::workspace {
namespace {

namespace fs = std::filesystem;
using schema::Schema;

// The layout's answer for every kind of document and place: what validate checks and what sync
// uploads. They differ only for documents that stand where none belongs.
TEST(Layout, AnswersForEveryKindOfDocumentAndPlace) {
  struct Case {
    std::string relative;
    bool document;
    Schema schema;
    Standing standing;
    bool checked;
    Upload upload;
  } cases[] = {
      // Documents in their places: checked and uploaded.
      {"workflows/workflow-fw/workflow.yaml", true, Schema::WorkflowSchema, Standing::kInPlace,
       true, Upload::kUploaded},
      {"workflows/workflow-fw/workflow.yml", true, Schema::WorkflowSchema, Standing::kInPlace, true,
       Upload::kUploaded},
      {"workflows/workflow-fw/tests/boot.yaml", true, Schema::TestSchema, Standing::kInPlace, true,
       Upload::kUploaded},
      {"duts/dut-b/dut.yml", true, Schema::DUTSchema, Standing::kInPlace, true, Upload::kUploaded},
      {"duts/dut-b/pre.yaml", true, Schema::DUTPrePostSchema, Standing::kInPlace, true,
       Upload::kUploaded},
      {"duts/dut-b/post.yml", true, Schema::DUTPrePostSchema, Standing::kInPlace, true,
       Upload::kUploaded},
      {"storage/images/storage.yaml", true, Schema::StorageSchema, Standing::kInPlace, true,
       Upload::kUploaded},
      // The name alone chooses the schema, case-sensitively, wherever the document stands.
      {"workflows/workflow-fw/tests/pre.yaml", true, Schema::DUTPrePostSchema, Standing::kInPlace,
       true, Upload::kUploaded},
      {"workflows/workflow-fw/Workflow.yaml", true, Schema::TestSchema, Standing::kInPlace, true,
       Upload::kUploaded},
      {"storage/a/.orvane/duts/d/dut.yaml", true, Schema::DUTSchema, Standing::kInPlace, true,
       Upload::kUploaded},
      // Not documents: neither checked nor uploaded, wherever they stand.
      {"README.md", false, Schema::TestSchema, Standing::kTop, false, Upload::kLeftOut},
      {"workflows/workflow-fw/tests/T.YAML", false, Schema::TestSchema, Standing::kInPlace, false,
       Upload::kLeftOut},
      {"duts/dut-b/dut.yaml.bak", false, Schema::TestSchema, Standing::kInPlace, false,
       Upload::kLeftOut},
      // Documents where none belongs: sync leaves them out, with a note where they stand too
      // high; validate checks those inside a folder.
      {"notes.yaml", true, Schema::TestSchema, Standing::kTop, false, Upload::kSkippedWithNote},
      {"workflows/x.yaml", true, Schema::TestSchema, Standing::kInFolder, true,
       Upload::kSkippedWithNote},
      {"tests/a/b.yaml", true, Schema::TestSchema, Standing::kElsewhere, true, Upload::kLeftOut},
      {"other/s/storage.yml", true, Schema::StorageSchema, Standing::kElsewhere, true,
       Upload::kLeftOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    Placement got = Place(c.relative);
    EXPECT_EQ(got.document, c.document);
    if (c.document) {
      EXPECT_EQ(got.schema, c.schema);
    }
    EXPECT_EQ(got.standing, c.standing);
    EXPECT_EQ(got.checked, c.checked);
    EXPECT_EQ(got.upload, c.upload);
    // The one difference between the two: a misplaced document inside a folder.
    bool misplaced = c.standing == Standing::kInFolder || c.standing == Standing::kElsewhere;
    EXPECT_EQ(got.checked != (got.upload == Upload::kUploaded),
              c.document && misplaced && kValidateChecksMisplacedDocuments);
  }
}

// What init and the storage configuration write is where the layout puts documents: each one
// is checked by validate, against the schema it satisfies, and uploaded by sync.
TEST(Layout, InitWritesEachDocumentWhereValidateAndSyncTakeIt) {
  testing::GitRepo repo;
  testing::ScriptedEnv fake(repo.root());
  ASSERT_TRUE(InitRepository(fake.env, "fw", false, false).has_value());
  ASSERT_TRUE(CreateStorageConfiguration(fake.env, "images").has_value());
  const fs::path workspace = repo.root() / kWorkspaceDir;
  std::vector<std::string> documents;
  for (const auto& entry : fs::recursive_directory_iterator(workspace)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = entry.path().lexically_relative(workspace).generic_string();
    SCOPED_TRACE(relative);
    Placement placement = Place(relative);
    if (relative == "README.md") {
      EXPECT_FALSE(placement.document);
      EXPECT_FALSE(placement.checked);
      EXPECT_EQ(placement.upload, Upload::kLeftOut);
      continue;
    }
    documents.push_back(relative);
    EXPECT_EQ(placement.standing, Standing::kInPlace);
    EXPECT_TRUE(placement.checked);
    EXPECT_EQ(placement.upload, Upload::kUploaded);
    auto valid = schema::ValidateSchema(testing::ReadFile(entry.path()), placement.schema);
    EXPECT_TRUE(valid.has_value()) << valid.error().message();
  }
  EXPECT_EQ(documents.size(), 6u);
}

}  // namespace
}  // namespace orvctl::workspace
