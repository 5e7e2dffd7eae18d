#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvctl/api/call.h"
#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::jobs {

// The tests of workflow `workflow_id` (GET "workflow/<id>/tests" under the organisation, 15 s).
// Fails with "get test: <cause>".
Result<std::vector<api::Test>> GetTests(api::RunSession& session, const base::Deadline& deadline,
                                        std::string_view workflow_id, const api::AuthToken& token);

// Tests chosen to run, in order, repeats allowed; empty means all tests.
using TestSelection = std::vector<api::Test>;

// Every test named in `names`, in the order named and then in list order. Fails with
// "test <name> not found" at the first name no test has.
Result<TestSelection> parseProvidedTests(const std::vector<std::string>& names,
                                         const std::vector<api::Test>& tests);

// The tests picked by a typed answer: a range "A-B" (empty when A > B) or a list "a,b,c".
// Fails with "invalid range: expected a range, e.g. 1-3", "failed to parse input <part> as
// number", "invalid range: out of bounds" or "invalid index <n>: out of bounds".
Result<TestSelection> parseTestInput(std::string_view input, const std::vector<api::Test>& tests);

// Fetches the workflow's tests, then takes the `names` given or asks the user. Fails with
// "failed to get tests: <cause>", parseProvidedTests' and parseTestInput's errors, or "failed to
// read input: EOF".
Result<TestSelection> selectPartialTests(api::RunSession& session, const base::Deadline& deadline,
                                         const std::vector<std::string>& names,
                                         const api::AuthToken& token, std::string_view workflow_id);

// selectPartialTests, then the outcome printed: "Selected tests:" and the list, or "Selected all
// tests".
Result<TestSelection> handleTestSelection(api::RunSession& session, const base::Deadline& deadline,
                                          const std::vector<std::string>& names,
                                          const api::AuthToken& token,
                                          std::string_view workflow_id);

// The selection's identifiers joined by ","; "" for all tests.
std::string buildTestIDs(const TestSelection& selection);

}  // namespace orvctl::jobs
