/*
 * Checks the roff escaping on single strings, then a whole page built from a small command tree.
 * The page is split into lines and searched for exact matches, so the order of lines is not
 * tested. A final loop looks for help text that has slipped through as a request.
 */
#include "tools/docgen/man_page.h"

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"

namespace orvctl::docgen {
namespace {

TEST(RoffTextTest, KeepsTextFromBeingReadAsRoff) {
  struct Case {
    std::string text;
    std::string want;
  };
  // Only the start of a line needs the \& guard, so the dot in "mid.dle" stays bare, while the one
  // after the newline in "one\n.two" gets it.
  const Case cases[] = {
      {"plain words", "plain words"},           {"--force", "\\-\\-force"},
      {".orvane folder", "\\&.orvane folder"},  {"'quoted' start", "\\&'quoted' start"},
      {"mid.dle and it's", "mid.dle and it's"}, {"C:\\path", "C:\\epath"},
      {"say \"hi\"", "say \\(dqhi\\(dq"},       {"one\n.two", "one\n\\&.two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RoffText(c.text), c.want);
  }
}

TEST(ManPageTest, OneSubsectionPerCommandWithEscapedHelp) {
  std::string text;
  bool flag = false;
  cli::Program program{.name = "orvctl", .description = "CLI tool"};
  // default_child is an index, so 0 picks "first". Its argument is not marked required, hence the
  // expected "[<path>]" and "(optional)".
  program.root.children = {
      {.name = "grp",
       .aliases = {"g"},
       .help = "A group.",
       .children = {{.name = "first",
                     .help = ".starts with a dot",
                     .flags = {{.name = "dry-run",
                                .short_name = 'n',
                                .help = "'quoted",
                                .kind = cli::ValueKind::kBool,
                                .target = &flag}},
                     .args = {{.name = "path", .help = "A\\B", .target = &text}}},
                    {.name = "second", .help = "Second."}},
       .default_child = 0},
  };
  std::string page = ManPage(program, {.version = "1.0", .docs_url = "https://docs.example"});
  std::vector<std::string> lines = base::Split(page, '\n');
  auto has = [&](std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(".TH orvctl 1 \"\" \"orvctl 1.0\" \"User Commands\""));
  EXPECT_TRUE(has(".SS orvctl grp <command>"));
  EXPECT_TRUE(has(".SS orvctl grp first [<path>]"));
  EXPECT_TRUE(has(".SS orvctl grp second"));
  // The group's entry for "first" carries "(default)"; the bare help is expected as a separate
  // line.
  EXPECT_TRUE(has("\\&.starts with a dot (default)"));
  EXPECT_TRUE(has("Aliases: g"));
  EXPECT_TRUE(has("\\&.starts with a dot"));
  EXPECT_TRUE(has("\\fB\\-n\\fR, \\fB\\-\\-dry\\-run\\fR"));
  EXPECT_TRUE(has("\\&'quoted"));
  EXPECT_TRUE(has("A\\eB (optional)"));
  // Every other line that starts with "." or "'" is a request this page means to make.
  for (const auto& line : lines) {
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
    SCOPED_TRACE(line);
    EXPECT_EQ(line[0], '.');
    // rfind with position 0 can match only at the start, so it returns 0 exactly when the line
    // begins with ".starts", the help text without its guard.
    EXPECT_NE(line.rfind(".starts", 0), 0u);
  }
}

}  // namespace
}  // namespace orvctl::docgen
