/*
 * Decides which tests of a workflow are to run, from names given beforehand or from a short
 * dialogue. selectPartialTests fetches the list first, since both ways pick from it, and hands
 * over to parseProvidedTests or parseTestInput. An empty selection means all tests throughout, so
 * a failure has to travel as an error and never as an empty list. handleTestSelection prints the
 * outcome, and buildTestIDs turns a selection into a comma-separated text.
 */
#include "orvctl/jobs/test_selection.h"

#include <charconv>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"

namespace orvctl::jobs {

namespace {

// Includes the carriage return, so a line ending in CR LF leaves no stray character on the word.
constexpr std::string_view kBlanks = " \t\v\f\r";

// The first blank-separated word of `line`, "" for a blank line.
std::string_view firstWord(std::string_view line) {
  std::size_t start = line.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  line.remove_prefix(start);
  // When no blank follows, find_first_of gives npos and substr returns the whole rest.
  return line.substr(0, line.find_first_of(kBlanks));
}

// A whole decimal integer with an optional sign.
Result<std::int64_t> parseNumber(std::string_view part) {
  std::string_view digits = part;
  // std::from_chars accepts a minus but no plus, so the plus is removed here. The sign comparison
  // below then refuses "+-1", which would otherwise be read as -1.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check refuses trailing characters, as in "1x", and `ec` reports a number too large for
  // 64 bits.
  if (digits.empty() || digits.starts_with('-') != part.starts_with('-') || ec != std::errc() ||
      end != digits.data() + digits.size()) {
    return Fail(fmt::format("failed to parse input {} as number", part));
  }
  return value;
}

}  // namespace

Result<std::vector<api::Test>> GetTests(api::RunSession& session, const base::Deadline& deadline,
                                        std::string_view workflow_id, const api::AuthToken& token) {
  api::Response<std::vector<api::Test>> envelope;
  auto status =
      api::HTTPRequest(session, deadline.Narrow(base::kRequestTimeout), "GET",
                       token.PublicURL("workflow", workflow_id, "tests"), envelope, token);
  if (!status) return FailWrap("get test", status.error());
  return std::move(envelope.data);
}

Result<TestSelection> parseProvidedTests(const std::vector<std::string>& names,
                                         const std::vector<api::Test>& tests) {
  TestSelection selection;
  for (const auto& name : names) {
    // The search goes on after a match, so a name shared by several tests selects them all. One
    // unknown name fails the whole selection.
    bool found = false;
    for (const auto& test : tests) {
      if (test.name != name) continue;
      selection.push_back(test);
      found = true;
    }
    if (!found) return Fail(fmt::format("test {} not found", name));
  }
  return selection;
}

Result<TestSelection> parseTestInput(std::string_view input, const std::vector<api::Test>& tests) {
  // Signed, so that it compares with the parsed numbers without turning a negative one into a huge
  // index.
  const auto count = static_cast<std::int64_t>(tests.size());
  TestSelection selection;
  // Any dash makes the input a range, even next to commas: "1,3-4" is split into "1,3" and "4",
  // and the first part fails as a number. "-1" fails too, on the empty part before its dash.
  if (input.find('-') != std::string_view::npos) {
    auto parts = base::Split(input, '-');
    if (parts.size() != 2) return Fail("invalid range: expected a range, e.g. 1-3");
    auto first = parseNumber(parts[0]);
    if (!first) return Fail(first.error());
    auto last = parseNumber(parts[1]);
    if (!last) return Fail(last.error());
    // Checking one side of each number is enough: when the loop runs, `i` stays between `first`
    // and `last`, so between 1 and `count`. With six tests, "9-2" passes but never enters the
    // loop.
    if (*first < 1 || *last > count) return Fail("invalid range: out of bounds");
    // A start beyond the end selects nothing, which runs every test.
    for (std::int64_t i = *first; i <= *last; ++i) {
      selection.push_back(tests[static_cast<std::size_t>(i - 1)]);
    }
    return selection;
  }
  // Order and repeats are kept, so "2,2,5" selects the second test twice. A trailing comma leaves
  // an empty part, which is refused as a number.
  for (const auto& part : base::Split(input, ',')) {
    auto index = parseNumber(part);
    if (!index) return Fail(index.error());
    if (*index < 1 || *index > count) {
      return Fail(fmt::format("invalid index {}: out of bounds", *index));
    }
    selection.push_back(tests[static_cast<std::size_t>(*index - 1)]);
  }
  return selection;
}

Result<TestSelection> selectPartialTests(api::RunSession& session, const base::Deadline& deadline,
                                         const std::vector<std::string>& names,
                                         const api::AuthToken& token,
                                         std::string_view workflow_id) {
  const base::Env& env = session.env();
  auto tests = GetTests(session, deadline, workflow_id, token);
  if (!tests) return FailWrap("failed to get tests", tests.error());
  // Given names skip the dialogue altogether, so nothing is read from the input.
  if (!names.empty()) return parseProvidedTests(names, *tests);

  std::ostream& out = *env.out;
  out << "Do you want to select partial tests to be run? (y/N): " << std::flush;
  // Only "y" opens the dialogue; "yes" does not.
  // At end of input this takes "no": all tests of the chosen workflow is the plain course.
  auto answer = base::ReadLineOrEnd(env);
  if (!answer) return FailWrap("failed to read input", answer.error());
  if (!*answer || base::ToLower(firstWord(**answer)) != "y") return TestSelection{};

  out << "Available tests:\n";
  for (std::size_t i = 0; i < tests->size(); ++i) {
    out << fmt::format("  {}) {}\n", i + 1, base::ShowControls((*tests)[i].name));
  }
  out << "Select tests. Use comma separated values or range (e.g. 1,2,3 or 1-3): " << std::flush;
  // Blank lines are skipped while waiting for the answer.
  while (true) {
    auto line = base::ReadLineOrEnd(env);
    if (!line) return FailWrap("failed to read input", line.error());
    // Unlike at the first question, the end of input is an error here: the user has asked for a
    // partial run, and an empty selection would run everything.
    if (!*line) {
      if (base::NobodyAnswers(env)) {
        return FailWrap("failed to read input",
                        base::NoAnswer(env, "Select tests", "name the tests with -t"));
      }
      return FailWrap("failed to read input", Error("EOF"));
    }
    // Only the first word counts, so "1, 2" is read as "1," and fails on its empty second part.
    std::string_view word = firstWord(**line);
    if (!word.empty()) return parseTestInput(word, *tests);
  }
}

Result<TestSelection> handleTestSelection(api::RunSession& session, const base::Deadline& deadline,
                                          const std::vector<std::string>& names,
                                          const api::AuthToken& token,
                                          std::string_view workflow_id) {
  const base::Env& env = session.env();
  auto selection = selectPartialTests(session, deadline, names, token, workflow_id);
  if (!selection) return Fail(selection.error());
  std::ostream& out = *env.out;
  // Reached both by declining the dialogue and by a backward range such as "4-2".
  if (selection->empty()) {
    out << "Selected all tests\n";
  } else {
    out << "Selected tests:\n";
    for (std::size_t i = 0; i < selection->size(); ++i) {
      out << fmt::format(" {}. {}\n", i + 1, base::ShowControls((*selection)[i].name));
    }
  }
  return selection;
}

std::string buildTestIDs(const TestSelection& selection) {
  std::string ids;
  for (const auto& test : selection) {
    // The comma goes before each identifier but the first, so an empty selection gives an empty
    // text.
    if (!ids.empty()) ids += ',';
    ids += test.id.String();
  }
  return ids;
}

}  // namespace orvctl::jobs
