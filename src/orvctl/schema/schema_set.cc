/*
 * Builds one process-wide set of compiled schemas from embedded JSON files and hands out pointers
 * to its roots. RootSchema runs LoadSchemaSet first, which registers the whole directory tree in
 * the pool and only then compiles the roots, because references between files are looked up among
 * the registered ones. The pool and the compiled roots sit together in one object that is never
 * freed, so the pointers stay valid until the process ends.
 */
#include "orvctl/schema/schema_set.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/schema/embedded_fs.h"
#include "orvctl/schema/placeholders.h"

namespace orvctl::schema {

namespace {

constexpr std::size_t kRootCount = 5;

// Compiled once at start and only read afterwards.
struct SchemaSet {
  jsonschema::SchemaPool pool;
  std::array<std::optional<jsonschema::CompiledSchema>, kRootCount> roots;
};

SchemaSet& TheSet() {
  // Never destroyed: freeing the compiled set at exit would only cost every run time.
  static SchemaSet* const set = std::make_unique<SchemaSet>().release();
  return *set;
}

// Registers the files below `dir`, entries in name order, subdirectories depth first where they
// are met.
Status loadSchemas(jsonschema::SchemaPool& pool, const std::string& dir) {
  auto entries = EmbeddedFS::ReadDir(dir);
  if (!entries) return FailWrap(fmt::format("failed to read directory {}", dir), entries.error());
  for (const auto& entry : *entries) {
    std::string path = dir + "/" + entry.name;
    if (entry.is_dir) {
      if (auto s = loadSchemas(pool, path); !s) return s;
      continue;
    }
    if (!base::EndsWith(entry.name, ".json")) continue;
    // The directory is left out of the name, so schemas refer to each other by file name alone,
    // and two files of one name in different directories make Add fail.
    std::string_view name = base::BaseName(path);
    auto text = EmbeddedFS::ReadFile(path);
    if (!text) return FailWrap(fmt::format("failed to read file {}", name), text.error());
    if (auto s = pool.Add(name, *text); !s) {
      return FailWrap(fmt::format("failed to load schema {}", name), s.error());
    }
  }
  return Ok();
}

Status compileRoots(SchemaSet& set) {
  struct Root {
    Schema schema;
    std::string_view file;
    std::string_view failure;
  };
  // In this order, each with its own message.
  static constexpr std::array<Root, kRootCount> kRoots = {{
      {Schema::TestSchema, "schema.json", "failed to compile test schema"},
      {Schema::DUTSchema, "dut-schema.json", "failed to compile dut schema"},
      {Schema::DUTPrePostSchema, "dut-pre-post-schema.json",
       "failed to compile dut pre-/post-schema"},
      {Schema::WorkflowSchema, "workflow-schema.json", "failed to compile workflow schema"},
      {Schema::StorageSchema, "storage-schema.json", "failed to compile storage schema"},
  }};
  for (const Root& root : kRoots) {
    auto compiled = set.pool.Compile(root.file);
    if (!compiled) return FailWrap(root.failure, compiled.error());
    // The slot comes from the enumeration value, not from the position in kRoots; the table's
    // order only decides which failure is reported first.
    set.roots[static_cast<std::size_t>(root.schema)].emplace(std::move(*compiled));
  }
  return Ok();
}

}  // namespace

Status LoadSchemaSet() {
  // The static initialiser runs once, and threads that arrive meanwhile wait for it. A failure is
  // kept too, so there is no second try.
  static const Status outcome = []() -> Status {
    if (auto s = CompilePlaceholderPatterns(); !s) return s;
    SchemaSet& set = TheSet();
    if (auto s = loadSchemas(set.pool, "json-schemas"); !s) return s;
    return compileRoots(set);
  }();
  return outcome;
}

Result<const jsonschema::CompiledSchema*> RootSchema(Schema schema) {
  auto index = static_cast<std::size_t>(schema);
  if (index >= kRootCount) {
    return Fail(fmt::format("unknown schema type: {}", static_cast<unsigned>(schema)));
  }
  if (auto s = LoadSchemaSet(); !s) return Fail(s.error());
  // The slot is filled, since compileRoots reports success only after storing each root.
  return &*TheSet().roots[index];
}

}  // namespace orvctl::schema
