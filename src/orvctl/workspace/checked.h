#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/schema/schema_kind.h"
#include "orvctl/schema/validate_schema.h"

namespace orvctl::workspace {

// One document a validate run checked, and what is wrong with it.
struct CheckedDocument {
  // As the walk formed it: the path given, joined with the names below it.
  std::string path;
  // The workspace it was checked as part of (for a file given outside one, its directory), in
  // the same form.
  std::string group;
  schema::Schema schema = schema::Schema::TestSchema;
  std::vector<schema::Finding> findings;  // empty when it is valid

  bool valid() const { return findings.empty(); }
};

// What a run met, in the order its text report shows it.
struct RunEvent {
  enum class Kind : std::uint8_t {
    kPath,       // a path given (`text`, as given), whose documents follow
    kSkipped,    // a file given (`text`) whose name is not a document's, so not checked
    kFolder,     // a folder of a workspace (`text`: its name, or its path in the workspace)
    kDocument,   // documents[document]
    kFolderEnd,  // the end of the folder
    kFileEnd,    // the end of a file given by its path
  };
  Kind kind;
  std::string text;
  std::size_t document = 0;
};

// The outcome of checking: every format renders it, the text included.
struct Checked {
  std::vector<RunEvent> events;
  std::vector<CheckedDocument> documents;
  // What ended the run early (a path, a directory or a document that could not be read), after
  // the last event.
  std::optional<Error> failure;
};

}  // namespace orvctl::workspace
