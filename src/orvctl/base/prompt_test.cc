/*
 * Runs the prompt readers over tables of raw input, each fed to a ScriptedEnv as its third
 * constructor argument. The expected column holds either the value or the error message, so one
 * comparison covers success and failure. Standard input counts as no terminal unless a test sets
 * the flag, which means the echo handling is not exercised here. The remaining checks cover how
 * much input a read consumes, the two size caps and the wording of an unanswered question.
 */
#include "orvctl/base/prompt.h"

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"

namespace orvctl::base {
namespace {

using testing::ScriptedEnv;

TEST(ReadNumber, WordsAndNumbers) {
  struct Case {
    std::string input;
    std::string want_word;    // or the error of ReadWord
    // The columns differ for "+7": the word keeps its sign, while the number prints as 7.
    std::string want_number;  // the value, or the error of ReadNumber
  } cases[] = {
      {"3\n", "3", "3"},
      {" \t42  \r\n", "42", "42"},
      {"+7", "+7", "7"},
      {"-2\n", "-2", "-2"},
      {"yes\n", "yes", "expected integer"},
      {"1.5\n", "1.5", "expected integer"},
      {"+-1\n", "+-1", "expected integer"},
      {"99999999999999999999\n", "99999999999999999999", "expected integer"},
      {"1 2\n", "expected newline", "expected newline"},
      {"\n", "unexpected newline", "unexpected newline"},
      {"   \n", "unexpected newline", "unexpected newline"},
      {"", "EOF", "EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Each reader gets an input of its own, because ReadWord consumes the line that ReadNumber
    // would need.
    ScriptedEnv words("/", {}, c.input);
    auto word = ReadWord(words.env);
    EXPECT_EQ(word ? *word : word.error().message(), c.want_word);
    ScriptedEnv numbers("/", {}, c.input);
    auto number = ReadNumber(numbers.env);
    EXPECT_EQ(number ? std::to_string(*number) : number.error().message(), c.want_number);
  }
}

TEST(ReadNumber, ReadsOneLineAtATime) {
  ScriptedEnv fake("/", {}, "1\n\n2\n");
  EXPECT_EQ(ReadNumber(fake.env).value(), 1);
  // The blank line fails with "unexpected newline" but is used up by it, so the next call reads
  // "2" instead of failing again.
  EXPECT_FALSE(ReadNumber(fake.env).has_value());
  EXPECT_EQ(ReadNumber(fake.env).value(), 2);
  EXPECT_EQ(ReadNumber(fake.env).error().message(), "EOF");
}

}  // namespace
}  // namespace orvctl::base

namespace orvctl::base {
namespace {

// Blanks around " YES " survive, as nothing is trimmed here, and "yes" without a line end is
// refused like empty input.
TEST(ReadWholeLine, OnlyALineEndMakesALine) {
  struct Case {
    std::string input;
    std::string want;  // the line, or the error
  } cases[] = {
      {" YES \n", " YES "}, {"y\r\n", "y"}, {"\n", ""}, {"", "EOF"}, {"yes", "EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    testing::ScriptedEnv fake("/", {}, c.input);
    auto line = ReadWholeLine(fake.env);
    EXPECT_EQ(line ? *line : line.error().message(), c.want);
  }
}

}  // namespace
}  // namespace orvctl::base

namespace orvctl::base {
namespace {

TEST(ReadLineOrEnd, AnswerLinesAreCapped) {
  // Exactly at the cap, so one more byte other than a line end tips a case over. The block of NUL
  // bytes stands for input that never ends a line.
  const std::string longest(kMaxAnswerLine, '1');
  struct Case {
    std::string input;
    std::string want;  // the line, "<end>", or the error
  } cases[] = {
      {longest + "\n", longest},
      {longest + "\r\n", longest},
      {longest, longest},
      {longest + "1\n", "answer line is longer than 65536 bytes"},
      {longest + "\r1\n", "answer line is longer than 65536 bytes"},
      {std::string(3 * kMaxAnswerLine, '\0'), "answer line is longer than 65536 bytes"},
      {"", "<end>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    testing::ScriptedEnv fake("/", {}, c.input);
    auto line = ReadLineOrEnd(fake.env);
    // Keeps the end of input apart from an empty line, which would give "" instead.
    std::string got = !line ? line.error().message() : *line ? **line : "<end>";
    // EXPECT_EQ would print both strings in full on a mismatch, 64 KiB or more each; this shows
    // the first 80 bytes and the size.
    EXPECT_TRUE(got == c.want) << got.substr(0, 80) << " (" << got.size() << " bytes)";
    if (!line) {
      EXPECT_TRUE(IsOverlongAnswer(line.error()));
      // Reading stopped at the cap: the rest stays unread.
      EXPECT_LE(fake.in.tellg(), static_cast<std::streamoff>(kMaxAnswerLine + 2));
    }
  }
}

// "s3cret\n\n" keeps its first line end, and blanks and inner line ends belong to the value.
TEST(ReadInputValue, RemovesOneLineEndAtMost) {
  struct Case {
    std::string input;
    std::string want;
  } cases[] = {
      {"s3cret\n", "s3cret"},
      {"s3cret\r\n", "s3cret"},
      {"s3cret", "s3cret"},
      {"s3cret\n\n", "s3cret\n"},
      {" spaced \n", " spaced "},
      {"a\nb\n", "a\nb"},
      {"", ""},
      {"\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    testing::ScriptedEnv fake("/", {}, c.input);
    auto value = ReadInputValue(fake.env, "Value: ");
    // ASSERT, because the next line dereferences the value.
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, c.want);
    EXPECT_EQ(fake.err.str(), "") << "no prompt where nobody reads it";
  }
  // One byte over the cap is enough to be refused; the input has no line end that could be
  // discounted.
  testing::ScriptedEnv huge("/", {}, std::string(kMaxInputValue + 1, 'x'));
  auto refused = ReadInputValue(huge.env, "Value: ");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "standard input holds more than 1048576 bytes");
}

TEST(NoAnswer, NamesTheQuestionWhyAndTheFlag) {
  testing::ScriptedEnv fake("/", {}, "1\n");
  EXPECT_TRUE(NobodyAnswers(fake.env));
  EXPECT_EQ(NoAnswer(fake.env, "Select a workflow", "name the workflow with -w").message(),
            "no answer to \"Select a workflow\": standard input has ended; name the workflow "
            "with -w");
  EXPECT_EQ(NoAnswer(fake.env, "Select a URL", "").message(),
            "no answer to \"Select a URL\": standard input has ended");
  // At a terminal somebody can answer, until no_questions is set below, which outweighs the
  // terminal.
  fake.env.stdin_is_terminal = true;
  EXPECT_FALSE(NobodyAnswers(fake.env));
  // With questions off nothing is read, whatever the input holds.
  fake.env.no_questions = "--json asks no questions";
  EXPECT_TRUE(NobodyAnswers(fake.env));
  // The input still holds "1\n", yet the read reports the end of input.
  EXPECT_TRUE(IsEndOfInput(ReadWord(fake.env).error()));
  EXPECT_EQ(NoAnswer(fake.env, "Select a project", "name the project with -p").message(),
            "no answer to \"Select a project\": --json asks no questions; name the project with "
            "-p");
}

}  // namespace
}  // namespace orvctl::base
