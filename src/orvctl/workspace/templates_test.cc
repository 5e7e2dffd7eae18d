/*
 * Checks the escaping, the filling and the built-in templates themselves. The tests of EscapeHTML
 * and of broken actions compare exact strings, error messages included. The last test fills the
 * templates and runs the results through the schema validator, so an edit to a template that
 * breaks its schema shows up here.
 */
#include "orvctl/workspace/templates.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/schema/validate_schema.h"

namespace orvctl::workspace {
namespace {

TEST(EscapeHTML, Characters) {
  // The NUL case passes its length explicitly, because a string built from the bare literal would
  // end at the NUL.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain-name_1.2", "plain-name_1.2"},
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"\"q\" 'a'", "&#34;q&#34; &#39;a&#39;"},
      {"c++", "c&#43;&#43;"},
      {std::string("n\0l", 3), "n\xEF\xBF\xBDl"},
      {"caf\xC3\xA9 {{.Name}}", "caf\xC3\xA9 {{.Name}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EscapeHTML(c.in), c.want);
  }
}

TEST(FillTemplate, InsertsTheEscapedNameOnly) {
  auto filled = fillTemplate(kWorkflowTemplate, "a&b");
  ASSERT_TRUE(filled.has_value());
  // The ampersand is escaped in the comment and in the value alike, and a&amp;b stays unquoted
  // because YAML reads it back unchanged.
  EXPECT_EQ(*filled,
            "# Example Workflow Configuration for a&amp;b\n"
            "name: a&amp;b\n"
            "description: \"This is a sample workflow configuration\"\n"
            "runs-on: dut-example-label\n");
  // A name that looks like an action is inserted as text, not filled again.
  auto nested = fillTemplate(kWorkflowTemplate, "{{.Name}}");
  ASSERT_TRUE(nested.has_value());
  // YAML would read it as a flow mapping, so the value is quoted; the comment keeps it plain.
  EXPECT_NE(nested->find("for {{.Name}}\nname: \"{{.Name}}\"\n"), std::string::npos) << *nested;
}

TEST(FillTemplate, BrokenActions) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"x {{.Other}}", "failed to fill broken template: unknown action \".Other\""},
      {"x {{.Name", "failed to fill broken template: unclosed action"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Template only views its text, so c.text has to outlive the call, as it does here.
    auto filled = fillTemplate(Template{"broken", c.text}, "n");
    ASSERT_FALSE(filled.has_value());
    EXPECT_EQ(filled.error().message(), c.want);
  }
}

TEST(Templates, FilledTemplatesAreValid) {
  // The templates `init` writes, filled with a plain and with an escaped name.
  const struct {
    schema::Schema schema;
    const Template& tmpl;
  } kinds[] = {
      {schema::Schema::WorkflowSchema, kWorkflowTemplate},
      {schema::Schema::TestSchema, kTestTemplate},
      {schema::Schema::DUTSchema, kDutTemplate},
      {schema::Schema::DUTPrePostSchema, kPreStageTemplate},
      {schema::Schema::DUTPrePostSchema, kPostStageTemplate},
  };
  struct Filled {
    schema::Schema schema;
    std::string text;
  };
  std::vector<Filled> templates;
  for (const auto& kind : kinds) {
    // The second name is escaped to a&amp;b &#34;x&#34;. Each # in it follows an ampersand, not a
    // space, so YAML does not start a comment there.
    for (std::string_view name : {"quantum-matrix", "a&b \"x\""}) {
      auto text = fillTemplate(kind.tmpl, name);
      ASSERT_TRUE(text.has_value()) << kind.tmpl.name;
      templates.push_back({kind.schema, *text});
    }
  }
  // Filling is finished before validation starts, so the trace shows the whole document that was
  // rejected.
  for (const auto& t : templates) {
    SCOPED_TRACE(t.text);
    const Status got = schema::ValidateSchema(t.text, t.schema);
    EXPECT_TRUE(got.has_value()) << got.error().message();
  }
}

}  // namespace
}  // namespace orvctl::workspace
