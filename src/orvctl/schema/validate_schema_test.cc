// ValidateSchema against the carried set (the set's own verdicts are tested with the set), and
// the start-up work of the subsystem.

#include "orvctl/schema/validate_schema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "orvctl/schema/placeholders.h"
#include "orvctl/schema/schema_set.h"

namespace orvctl::schema {
namespace {

// The error text of ValidateSchema, or "" when the document is valid.
std::string Verdict(std::string_view yaml, Schema schema) {
  auto status = ValidateSchema(yaml, schema);
  return status ? "" : status.error().message();
}

// The second call has to succeed as well, so loading again must not be treated as an error.
TEST(LoadSchemaSet, LoadsOnceAndCompilesEveryRoot) {
  ASSERT_TRUE(LoadSchemaSet().has_value());
  ASSERT_TRUE(LoadSchemaSet().has_value());
  for (auto schema : {Schema::TestSchema, Schema::DUTSchema, Schema::DUTPrePostSchema,
                      Schema::WorkflowSchema, Schema::StorageSchema}) {
    auto root = RootSchema(schema);
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(root.has_value()) << static_cast<unsigned>(schema);
    EXPECT_NE(*root, nullptr);
  }
  // The cast makes a value outside the enumeration; the lookup must answer with an error that
  // carries the number, not a null schema.
  auto unknown = RootSchema(static_cast<Schema>(7));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "unknown schema type: 7");
}

// Compares whole texts, so the header line, the order of violations and the missing final newline
// are all pinned.
TEST(ValidateSchema, Texts) {
  struct Case {
    std::string_view name;
    std::string_view yaml;
    Schema schema;
    std::string_view want;
  } cases[] = {
      {"valid workflow", "name: w\ndescription: d\nruns-on: lab\n", Schema::WorkflowSchema, ""},
      {"violation at the root", "name: w\ndescription: d\n", Schema::WorkflowSchema,
       "invalid YAML:\n- runs-on is required"},
      {"violations at the root and below", "name: w\ndescription: d\nruns-on: 3\nlabels: [a]\n",
       Schema::WorkflowSchema,
       "invalid YAML:\n- Additional property labels is not allowed\n"
       "- runs-on: Invalid type. Expected: string, given: integer"},
      {"a step matching no kind: the anyOf line, then the closest kind",
       "name: t\ndescription: d\nstages:\n  - name: s\n    steps:\n"
       "      - cmd: cmd\n        name: c\n        transport:\n          proto: local\n"
       "        parameters: {}\n",
       Schema::TestSchema,
       "invalid YAML:\n- stages.0.steps.0: Must validate at least one schema (anyOf)\n"
       "- stages.0.steps.0.parameters: executable is required"},
      {"a reserved stage name",
       "name: t\ndescription: d\nstages:\n  - name: Setup\n    steps: []\n", Schema::TestSchema,
       "invalid YAML:\n- stages.0.name: Must not validate the schema (not)"},
      {"a DUT attribute that is a number", "name: d\nlabel: l\nattributes:\n  port: 22\n",
       Schema::DUTSchema,
       "invalid YAML:\n- attributes.port: Invalid type. Expected: string, given: integer"},
      {"an unknown schema value", "a: 1\n", static_cast<Schema>(9), "unknown schema type: 9"},
  };
  for (const auto& c : cases) {
    // Names the table row in a failure message, since every row shares the one assertion below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Verdict(c.yaml, c.schema), c.want);
  }
}

// Empty input is not a conversion failure: it is checked like a mapping with no keys, so each
// required key gets its own line, without a location prefix.
TEST(ValidateSchema, AnEmptyTestNamesEveryMissingKey) {
  EXPECT_EQ(Verdict("", Schema::TestSchema),
            "invalid YAML:\n- name is required\n- description is required\n- stages is required");
}

// The inputs are a nested mapping on one line, a sequence as the root, an unclosed flow sequence,
// an unknown escape and a control character.
TEST(ValidateSchema, ConversionFailuresKeepTheReadersMessage) {
  for (std::string_view yaml :
       {"a: b: c\n", "- a\n- b\n", "a: [1, 2\n", "a: \"\\q\"\n", "a: \x01\n"}) {
    SCOPED_TRACE(yaml);
    std::string verdict = Verdict(yaml, Schema::TestSchema);
    // Only the two prefixes are compared, the conversion's and the reader's; the detail after them
    // may vary by input.
    EXPECT_TRUE(verdict.starts_with("failed to parse YAML to JSON: failed to unmarshal yaml: "))
        << verdict;
  }
}

// Each finding keeps its location as steps, and its position comes from the decoding that gave
// the value: a key holding "." is one step, and a key that is not allowed is placed at itself.
TEST(CheckDocument, PlacesEachFindingAtItsNode) {
  // Holds both `b` nested under `a` and a sibling key `a.b`, which would share the path
  // "attributes.a.b" if locations were kept as dotted text.
  const std::string_view dut =
      "name: d\n"
      "attributes:\n"
      "  a: {b: 1}\n"
      "  a.b: 2\n"
      "x.y: 3\n";
  auto findings = CheckDocument(dut, Schema::DUTSchema, /*positions=*/true);
  ASSERT_TRUE(findings.has_value()) << findings.error().message();
  struct Want {
    json::Location location;
    std::optional<std::string> key;
    std::string description;
    std::uint32_t line, column;
  };
  using json::Step;
  // A missing key has no node, so `label` is placed at the root mapping, 1:1. Wrong types are
  // placed at the value, not its key: in "  a: {b: 1}" five characters precede the brace, giving
  // column 6, and in "  a.b: 2" seven precede the 2, giving column 8.
  const std::vector<Want> want = {
      {{}, "label", "label is required", 1, 1},
      {{}, "x.y", "Additional property x.y is not allowed", 5, 1},
      {{Step::Key("attributes"), Step::Key("a")},
       {},
       "Invalid type. Expected: string, given: object",
       3,
       6},
      {{Step::Key("attributes"), Step::Key("a.b")},
       {},
       "Invalid type. Expected: string, given: integer",
       4,
       8},
  };
  // Fatal, because the loop indexes the findings by the expected count.
  ASSERT_EQ(findings->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].description);
    const Finding& got = (*findings)[i];
    EXPECT_EQ(got.location, want[i].location);
    EXPECT_EQ(got.key, want[i].key);
    EXPECT_EQ(got.description, want[i].description);
    EXPECT_EQ(got.line, want[i].line);
    EXPECT_EQ(got.column, want[i].column);
  }

  // Without positions nothing is looked up; a document that does not convert has no location.
  auto plain = CheckDocument(dut, Schema::DUTSchema, /*positions=*/false);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->front().line, 0u);
  // The unclosed bracket comes back as a successful result with one finding, because CheckDocument
  // reserves failure for the validator and unknown kinds.
  auto broken = CheckDocument("a: [1\n", Schema::DUTSchema, /*positions=*/true);
  ASSERT_TRUE(broken.has_value());
  ASSERT_EQ(broken->size(), 1u);
  EXPECT_EQ(broken->front().location, std::nullopt);
  EXPECT_EQ(broken->front().line, 2u);
}

// Each family is tried on a text of its own, with near misses for some of them.
TEST(Placeholders, RecogniseTheirFamilies) {
  // Compiling comes first, so that the pointer fetched next can be expected to be set.
  ASSERT_TRUE(CompilePlaceholderPatterns().has_value());
  const PlaceholderPatterns* p = Placeholders();
  ASSERT_NE(p, nullptr);
  // The pattern is searched for, not matched against the whole text, so a placeholder inside a
  // longer value counts.
  EXPECT_TRUE(p->any.Search("host: [[attributes.Host]]"));
  // Brackets with nothing between them are not a placeholder.
  EXPECT_FALSE(p->any.Search("[[]]"));
  EXPECT_TRUE(p->attributes.Search("[[attributes.Host]]"));
  // A well-formed placeholder of another family must not match.
  EXPECT_FALSE(p->attributes.Search("[[defaults.Host]]"));
  EXPECT_TRUE(p->defaults.Search("x [[defaults.a]] y"));
  EXPECT_TRUE(p->input.Search("[[input.a]]"));
  EXPECT_TRUE(p->secrets.Search("[[secrets.token]]"));
  EXPECT_TRUE(p->reservation.Search("[[reservation.id]]"));
  EXPECT_TRUE(p->storage.Search("[[storage.fw]]/bin"));
  // A single closing bracket leaves the placeholder unfinished, so even the right family name does
  // not match.
  EXPECT_FALSE(p->storage.Search("[[storage.fw]"));
}

}  // namespace
}  // namespace orvctl::schema
