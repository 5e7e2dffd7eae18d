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
  EXPECT_FALSE(ReadNumber(fake.env).has_value());
  EXPECT_EQ(ReadNumber(fake.env).value(), 2);
  EXPECT_EQ(ReadNumber(fake.env).error().message(), "EOF");
}

}  // namespace
}  // namespace orvctl::base

namespace orvctl::base {
namespace {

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
