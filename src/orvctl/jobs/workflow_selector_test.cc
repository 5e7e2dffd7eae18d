/*
 * Runs parseWorkflowSelection over a table of typed answers and workflow counts, and compares
 * either the resulting pick or the exact error message. It needs no session or terminal, since the
 * parser works on plain values.
 */
#include "orvctl/jobs/workflow_selector.h"

#include <gtest/gtest.h>

namespace orvctl::jobs {
namespace {

// The size of `counts` selects the format: {3} is one project with three workflows, {2, 1, 4} is
// three projects. So "1.2" picks workflow 1 with the former, where the text after the first number
// is ignored. The twenty-digit number does not fit in 64 bits and is reported like a missing
// number. With {0, 1} the first project exists but has no valid workflow number.
TEST(ParseWorkflowSelection, Answers) {
  struct Case {
    std::string answer;
    std::vector<std::size_t> counts;
    std::optional<WorkflowPick> pick;
    std::string error;
  } cases[] = {
      // One candidate project: only the leading integer counts.
      {"2", {3}, WorkflowPick{1, 2}, ""},
      {"1.2", {3}, WorkflowPick{1, 1}, ""},
      {"3abc", {3}, WorkflowPick{1, 3}, ""},
      {"+2", {3}, WorkflowPick{1, 2}, ""},
      {"0", {3}, std::nullopt, "invalid workflow number: 0"},
      {"4", {3}, std::nullopt, "invalid workflow number: 4"},
      {"-1", {3}, std::nullopt, "invalid workflow number: -1"},
      {"x", {3}, std::nullopt, "invalid selection, expected a number (e.g. 1)"},
      {"99999999999999999999", {3}, std::nullopt, "invalid selection, expected a number (e.g. 1)"},
      // Several: "i.j".
      {"2.1", {2, 1, 4}, WorkflowPick{2, 1}, ""},
      {"2.1x", {2, 1, 4}, WorkflowPick{2, 1}, ""},
      {"3.4.5", {2, 1, 4}, WorkflowPick{3, 4}, ""},
      {"2",
       {2, 1, 4},
       std::nullopt,
       "invalid selection, expected format: project.workflow (e.g. 1.2)"},
      {"2.",
       {2, 1, 4},
       std::nullopt,
       "invalid selection, expected format: project.workflow (e.g. 1.2)"},
      {".1",
       {2, 1, 4},
       std::nullopt,
       "invalid selection, expected format: project.workflow (e.g. 1.2)"},
      {"4.1", {2, 1, 4}, std::nullopt, "invalid project number: 4"},
      {"0.1", {2, 1, 4}, std::nullopt, "invalid project number: 0"},
      {"2.2", {2, 1, 4}, std::nullopt, "invalid workflow number: 2"},
      {"1.1", {0, 1}, std::nullopt, "invalid workflow number: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto pick = parseWorkflowSelection(c.answer, c.counts);
    // An empty `pick` marks a case that must fail with `error`.
    if (c.pick) {
      ASSERT_TRUE(pick.has_value()) << pick.error().message();
      EXPECT_EQ(*pick, *c.pick);
    } else {
      ASSERT_FALSE(pick.has_value());
      EXPECT_EQ(pick.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace orvctl::jobs
