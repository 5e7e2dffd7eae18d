#include "orvctl/base/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/base/utf8.h"
#include "tests/support/fake_env.h"

namespace orvctl::base {
namespace {

TEST(FormatBytes, ChoosesTheUnitBeforeRounding) {
  struct Case {
    std::int64_t count;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741824, "1.00 GB"},
      {std::int64_t{1} << 40, "1.00 TB"},
      {std::numeric_limits<std::int64_t>::max(), "8.00 EB"},
      {-5, "-5 B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(FormatBytes(c.count), c.text);
  }
}

std::string cells(int marker) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += i == marker ? "►" : "─";
  return text;
}

TEST(ProgressBar, Text) {
  struct Case {
    std::int64_t read, total;
    std::string line;
  } cases[] = {
      {0, 1000, "\r0.00% [" + cells(0) + "] 0 B/1000 B"},
      {500, 1000, "\r50.00% [" + cells(25) + "] 500 B/1000 B"},
      {999, 1000, "\r99.90% [" + cells(49) + "] 999 B/1000 B"},
      {1000, 1000, "\r100.00% [" + cells(-1) + "] 1000 B/1000 B\n"},
      {1536, 2048, "\r75.00% [" + cells(37) + "] 1.50 KB/2.00 KB"},
      // An empty file is complete at once; nothing divides by zero.
      {0, 0, "\r100.00% [" + cells(-1) + "] 0 B/0 B\n"},
      // A file that grew while it was read.
      {1100, 1000, "\r110.00% [" + cells(-1) + "] 1.07 KB/1000 B\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    EXPECT_EQ(ProgressBar(c.read, c.total), c.line);
  }
}

TEST(SentLine, Text) {
  EXPECT_EQ(SentLine(0, false), "\r0 B sent");
  EXPECT_EQ(SentLine(1536, false), "\r1.50 KB sent");
  EXPECT_EQ(SentLine(1536, true), "\r1.50 KB sent\n");
}

TEST(ProgressLine, DrawsAsTheBodyGoesOut) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> total;
    std::string drawn;
  } cases[] = {
      // Pieces of 10 bytes every 60 ms: drawn at the first, then at 180 ms (30 B), 300 ms
      // (50 B), 420 ms (70 B), then the completion.
      {"known length", 80,
       ProgressBar(10, 80) + ProgressBar(30, 80) + ProgressBar(50, 80) + ProgressBar(70, 80) +
           ProgressBar(80, 80)},
      // Without a length the end of the request draws the finished line.
      {"unknown length", std::nullopt,
       SentLine(10, false) + SentLine(30, false) + SentLine(50, false) + SentLine(70, false) +
           SentLine(80, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvctl::testing::ScriptedEnv t;
    ProgressLine progress(t.env);
    for (std::uint64_t sent = 10; sent <= 80; sent += 10) {
      t.now += std::chrono::milliseconds(60);
      progress.Sent(sent, c.total);
    }
    progress.Finished();
    EXPECT_EQ(t.err.str(), c.drawn);
    progress.Finished();
    EXPECT_EQ(t.err.str(), c.drawn);
  }
}

TEST(ProgressLine, AnEndedRequestEndsTheLine) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> sent;  // nothing went out when unset
    std::optional<std::uint64_t> total;
    std::string drawn;
  } cases[] = {
      {"nothing sent", std::nullopt, 100, ""},
      {"nothing sent, unknown length", std::nullopt, std::nullopt, ""},
      {"cut short", 3, 100, ProgressBar(3, 100) + "\n"},
      {"cut short, unknown length", 3, std::nullopt, SentLine(3, false) + SentLine(3, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvctl::testing::ScriptedEnv t;
    ProgressLine progress(t.env);
    if (c.sent) progress.Sent(*c.sent, c.total);
    progress.Finished();
    progress.Finished();
    EXPECT_EQ(t.err.str(), c.drawn);
  }
}

TEST(ProgressLine, InterruptBlanksTheOpenLineForAMessage) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> total;
    std::string first;   // the line drawn before the message
    std::string second;  // drawn again right after it, without waiting for the interval
  } cases[] = {
      {"unknown length", std::nullopt, SentLine(10, false), SentLine(20, false)},
      // The blanks count characters, not bytes: the marker is three bytes wide.
      {"known length", 100, ProgressBar(10, 100), ProgressBar(20, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvctl::testing::ScriptedEnv t;
    ProgressLine progress(t.env);
    progress.Interrupt();  // nothing drawn yet: nothing to blank
    EXPECT_EQ(t.err.str(), "");
    progress.Sent(10, c.total);
    progress.Interrupt();
    std::size_t width = Utf8CodePoints(c.first) - 1;
    std::string blank = "\r" + std::string(width, ' ') + "\r";
    EXPECT_EQ(t.err.str(), c.first + blank);
    progress.Interrupt();  // already blank
    t.now += std::chrono::milliseconds(1);
    progress.Sent(20, c.total);
    EXPECT_EQ(t.err.str(), c.first + blank + c.second);
  }
}

TEST(ProgressOnTerminal, OnlyWhenStandardErrorIsATerminal) {
  orvctl::testing::ScriptedEnv t;
  EXPECT_EQ(ProgressOnTerminal(t.env), nullptr);
  t.env.stderr_is_terminal = true;
  EXPECT_NE(ProgressOnTerminal(t.env), nullptr);
}

}  // namespace
}  // namespace orvctl::base
