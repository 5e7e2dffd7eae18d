#include "orvctl/workspace/templates.h"

#include <gtest/gtest.h>

namespace orvctl::workspace {
namespace {

TEST(EscapeHTML, Characters) {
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
  EXPECT_EQ(*filled,
            "# Example Workflow Configuration for a&amp;b\n"
            "name: a&amp;b\n"
            "description: \"This is a sample workflow configuration\"\n"
            "runs-on: dut-example-label\n");
  // A name that looks like an action is inserted as text, not filled again.
  auto nested = fillTemplate(kWorkflowTemplate, "{{.Name}}");
  ASSERT_TRUE(nested.has_value());
  EXPECT_NE(nested->find("name: {{.Name}}\n"), std::string::npos);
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
    auto filled = fillTemplate(Template{"broken", c.text}, "n");
    ASSERT_FALSE(filled.has_value());
    EXPECT_EQ(filled.error().message(), c.want);
  }
}

}  // namespace
}  // namespace orvctl::workspace
