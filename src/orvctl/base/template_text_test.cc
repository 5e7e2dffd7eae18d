#include "orvctl/base/template_text.h"

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(FillTemplate, ReplacesTrimmedActionsOnce) {
  auto fill = [](std::string_view action) -> Result<std::string> {
    if (action == ".Name") return std::string("{{.Name}}");
    if (action == ".X") return std::string("x");
    return Fail("unknown action " + std::string(action));
  };
  struct Case {
    std::string text, want;
  } cases[] = {
      {"plain", "plain"},
      {"{{.X}}{{ .X }}-{{.Name}}", "xx-{{.Name}}"},
      {"a }} b", "a }} b"},
      {"{{.Y}}", "unknown action .Y"},
      {"x {{.X", "unclosed action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = FillTemplate(c.text, fill);
    EXPECT_EQ(got ? *got : got.error().message(), c.want);
  }
}

}  // namespace
}  // namespace orvctl::base
