#include "orvctl/service/upload_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"

namespace orvctl::service {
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

TEST(ProgressLine, Text) {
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
    EXPECT_EQ(ProgressLine(c.read, c.total), c.line);
  }
}

TEST(SentLine, Text) {
  EXPECT_EQ(SentLine(0, false), "\r0 B sent");
  EXPECT_EQ(SentLine(1536, false), "\r1.50 KB sent");
  EXPECT_EQ(SentLine(1536, true), "\r1.50 KB sent\n");
}

// Produces `pieces` in turn, then the end of the body.
class PiecesReader : public base::BodyReader {
 public:
  explicit PiecesReader(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  Result<std::size_t> Read(std::span<char> buffer) override {
    if (next_ == pieces_.size()) return 0;
    const std::string& piece = pieces_[next_++];
    std::copy(piece.begin(), piece.end(), buffer.begin());
    return piece.size();
  }

 private:
  std::vector<std::string> pieces_;
  size_t next_ = 0;
};

class FailingReader : public base::BodyReader {
 public:
  Result<std::size_t> Read(std::span<char>) override { return Fail("disk on fire"); }
};

// Reads `body` to its end, moving the clock by `step` before each read; returns what was read.
std::string readAll(orvctl::testing::ScriptedEnv& t, base::BodyReader& body,
                    std::chrono::milliseconds step) {
  std::string content, buffer(64, '\0');
  while (true) {
    t.now += step;
    auto n = body.Read(std::span<char>(buffer.data(), buffer.size()));
    EXPECT_TRUE(n.has_value()) << n.error().message();
    if (!n || *n == 0) return content;
    content.append(buffer.data(), *n);
  }
}

TEST(ProgressBody, PassesTheBodyThroughWhileDrawing) {
  std::vector<std::string> pieces(8, std::string(10, 'x'));
  struct Case {
    const char* name;
    std::optional<std::uint64_t> total;
    std::string drawn;
  } cases[] = {
      // Reads at 60, 120, ... ms: drawn at the first, then at 180 ms (30 B), 300 ms (50 B),
      // 420 ms (70 B), then the completion.
      {"known length", 80,
       ProgressLine(10, 80) + ProgressLine(30, 80) + ProgressLine(50, 80) + ProgressLine(70, 80) +
           ProgressLine(80, 80)},
      // Without a length the end of the request draws the finished line.
      {"unknown length", std::nullopt,
       SentLine(10, false) + SentLine(30, false) + SentLine(50, false) + SentLine(70, false) +
           SentLine(80, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvctl::testing::ScriptedEnv t;
    auto progress = std::make_shared<BodyProgress>(t.env);
    ProgressBody body(std::make_shared<PiecesReader>(pieces), progress, c.total);
    EXPECT_EQ(readAll(t, body, std::chrono::milliseconds(60)), std::string(80, 'x'));
    progress->Finished();
    EXPECT_EQ(t.err.str(), c.drawn);
    progress->Finished();
    EXPECT_EQ(t.err.str(), c.drawn);
  }
}

TEST(ProgressBody, ErrorsPassUnchangedAndAnEndedRequestEndsTheLine) {
  orvctl::testing::ScriptedEnv t;
  auto progress = std::make_shared<BodyProgress>(t.env);
  ProgressBody failing(std::make_shared<FailingReader>(), progress, std::nullopt);
  std::string buffer(16, '\0');
  auto n = failing.Read(std::span<char>(buffer.data(), buffer.size()));
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error().message(), "disk on fire");
  progress->Finished();
  EXPECT_EQ(t.err.str(), "");

  struct Case {
    const char* name;
    std::optional<std::uint64_t> total;
    std::string drawn;
  } cases[] = {
      {"known length", 100, ProgressLine(3, 100) + "\n"},
      {"unknown length", std::nullopt, SentLine(3, false) + SentLine(3, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvctl::testing::ScriptedEnv cut_env;
    auto cut_progress = std::make_shared<BodyProgress>(cut_env.env);
    ProgressBody cut(std::make_shared<PiecesReader>(std::vector<std::string>{"abc"}), cut_progress,
                     c.total);
    ASSERT_TRUE(cut.Read(std::span<char>(buffer.data(), buffer.size())).has_value());
    cut_progress->Finished();
    cut_progress->Finished();
    EXPECT_EQ(cut_env.err.str(), c.drawn);
  }
}

TEST(ProgressOnTerminal, OnlyWhenStandardErrorIsATerminal) {
  orvctl::testing::ScriptedEnv t;
  EXPECT_EQ(ProgressOnTerminal(t.env), nullptr);
  t.env.stderr_is_terminal = true;
  EXPECT_NE(ProgressOnTerminal(t.env), nullptr);
}

}  // namespace
}  // namespace orvctl::service
