/*
 * Feeds RequestMatcher scripted listings and checks the sighting and the ids it reports. One
 * matcher serves all steps of a case, so each step depends on those before it: the first fitting
 * request fixes the id that later listings are compared with. A separate test covers a matcher
 * that was given its id at the start.
 */
#include "orvctl/jobs/request_matcher.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvctl::jobs {
namespace {

base::Ulid id(char last) {
  std::string text = "01ARZ3NDEKTSV4RRFFQ69G5FA";
  // The result is dereferenced unchecked, so `last` must complete a valid ULID.
  return *base::ParseUlid(text + last);
}

const base::Ulid kWorkflow = id('W');
const base::Ulid kOtherWorkflow = id('X');
const std::map<std::string, std::string> kPosted = {{"Binary", "orvctl://fw/coreboot.rom"}};

// A listed request: its id, workflow and binaries (nullopt: the record carries none).
struct Listed {
  char id;
  base::Ulid workflow = kWorkflow;
  // nullopt and an empty map differ: without a map the workflow alone decides, while an empty map
  // is compared with kPosted and does not fit.
  std::optional<std::map<std::string, std::string>> binaries = kPosted;
};

// In the case with a newer request, 'B' is the baseline yet gives kOther, because request 1 is
// followed by then. The empty listing after it gives kNotYet but still reports '1', so the
// followed id outlives a gap.
TEST(RequestMatcher, RecognisesThePostedRequestOverSuccessiveListings) {
  struct Expect {
    Sighting sighting;
    std::optional<char> followed, other;
  };
  struct Step {
    std::optional<Listed> shown;  // nullopt: the listing shows no request
    Expect want;
  };
  struct Case {
    std::string name;
    std::optional<char> baseline;
    std::vector<Step> steps;
  } cases[] = {
      {"the baseline shows for a few polls, then ours",
       'B',
       {{Listed{'B'}, {Sighting::kNotYet, {}, {}}},
        {Listed{'B'}, {Sighting::kNotYet, {}, {}}},
        {Listed{'1'}, {Sighting::kOurs, '1', {}}},
        {Listed{'1'}, {Sighting::kOurs, '1', {}}}}},
      {"no request before the post, none at first",
       std::nullopt,
       {{std::nullopt, {Sighting::kNotYet, {}, {}}}, {Listed{'1'}, {Sighting::kOurs, '1', {}}}}},
      {"a record without binaries fits by its workflow",
       'B',
       {{Listed{'1', kWorkflow, std::nullopt}, {Sighting::kOurs, '1', {}}}}},
      {"other binaries: another request in its place, ours comes after",
       'B',
       {{Listed{'2', kWorkflow, std::map<std::string, std::string>{{"Binary", "x"}}},
         {Sighting::kOther, {}, '2'}},
        {Listed{'1'}, {Sighting::kOurs, '1', {}}}}},
      {"another workflow's request is not ours",
       'B',
       {{Listed{'2', kOtherWorkflow}, {Sighting::kOther, {}, '2'}}}},
      {"a newer request after ours, then ours again",
       'B',
       {{Listed{'1'}, {Sighting::kOurs, '1', {}}},
        {Listed{'2', kWorkflow, std::map<std::string, std::string>{}},
         {Sighting::kOther, '1', '2'}},
        {Listed{'B'}, {Sighting::kOther, '1', 'B'}},
        {std::nullopt, {Sighting::kNotYet, '1', {}}},
        {Listed{'1'}, {Sighting::kOurs, '1', {}}}}},
      {"a second request that fits as well",
       'B',
       {{Listed{'1'}, {Sighting::kOurs, '1', {}}},
        {Listed{'3'}, {Sighting::kAmbiguous, '1', '3'}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop so that no followed id carries over from one case to the next.
    RequestMatcher matcher(c.baseline ? std::optional(id(*c.baseline)) : std::nullopt,
                           PostedRequest{kWorkflow, kPosted});
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      std::optional<api::JobRequest> shown;
      if (s.shown) {
        shown.emplace();
        shown->id = id(s.shown->id);
        shown->workflow_id = s.shown->workflow;
        shown->binaries = s.shown->binaries;
      }
      // A null pointer stands for a listing without a request.
      MatchStep got = matcher.Next(shown ? &*shown : nullptr);
      EXPECT_EQ(got.sighting, s.want.sighting);
      EXPECT_EQ(got.id, s.want.followed ? std::optional(id(*s.want.followed)) : std::nullopt);
      EXPECT_EQ(got.other, s.want.other ? std::optional(id(*s.want.other)) : std::nullopt);
    }
  }
}

// The newer request has the same workflow and no binaries, so after a post it would fit and be
// ambiguous. A matcher built from an id has no post to compare with, so it reports kOther and
// keeps '1'.
TEST(RequestMatcher, FollowingAKnownRequestTakesNoOtherForIt) {
  RequestMatcher matcher(id('1'));
  api::JobRequest newer;
  newer.id = id('2');
  newer.workflow_id = kWorkflow;
  MatchStep step = matcher.Next(&newer);
  EXPECT_EQ(step.sighting, Sighting::kOther);
  EXPECT_EQ(step.id, id('1'));
}

}  // namespace
}  // namespace orvctl::jobs
