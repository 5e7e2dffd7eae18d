/*
 * Checks what ProgressReader draws while a file is read, using a temporary file, a captured error
 * stream and a clock that the test moves itself. Since time advances only in readAll, the draws
 * limited by the 100 ms interval fall on known reads and the output can be compared exactly.
 */
#include "orvctl/files/progress_reader.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace orvctl::files {
namespace {

// The 50 cells of a bar; a marker outside 0 to 49, such as -1, gives a bar without an arrow.
std::string cells(int marker) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += i == marker ? "►" : "─";
  return text;
}

class Progress : public ::testing::Test {
 protected:
  // Reads the whole file in `chunk` pieces, moving the clock by `step` before each read.
  std::string readAll(ProgressReader& reader, size_t chunk, std::chrono::milliseconds step) {
    std::string content, buffer(chunk, '\0');
    while (true) {
      t_.now += step;
      auto n = reader.Read(std::span<char>(buffer.data(), buffer.size()));
      EXPECT_TRUE(n.has_value()) << n.error().message();
      // A failed read also ends the loop, since EXPECT_TRUE only records the failure and goes on.
      if (!n || *n == 0) return content;
      content.append(buffer.data(), *n);
    }
  }

  orvctl::testing::ScriptedEnv t_;
  orvctl::testing::TempDir dir_;
};

TEST_F(Progress, DrawsTheFirstReadEveryTenthOfASecondAndTheEndOnce) {
  auto path = dir_.Write("fw.bin", std::string(1000, 'x'));
  ProgressReader reader(t_.env, path);
  EXPECT_EQ(readAll(reader, 100, std::chrono::milliseconds(40)), std::string(1000, 'x'));
  EXPECT_EQ(reader.total(), 1000);
  EXPECT_EQ(reader.read_bytes(), 1000);
  // Reads at 40, 80, ... ms: drawn at the first (100 B), then at 160 ms (400 B) and 280 ms
  // (700 B), then the completion; the end-of-file read draws nothing more.
  EXPECT_EQ(t_.err.str(), base::ProgressBar(100, 1000) + base::ProgressBar(400, 1000) +
                              base::ProgressBar(700, 1000) + base::ProgressBar(1000, 1000));
  // The completed line already has its line end, so EndLine must not add a second one.
  reader.line()->EndLine();
  EXPECT_EQ(t_.err.str().back(), '\n');
  EXPECT_EQ(t_.err.str().find("\n\n"), std::string::npos);
}

TEST_F(Progress, EmptyFileDrawsOneFinishedLine) {
  auto path = dir_.Write("empty.bin", "");
  ProgressReader reader(t_.env, path);
  EXPECT_EQ(readAll(reader, 100, std::chrono::milliseconds(0)), "");
  EXPECT_EQ(t_.err.str(), "\r100.00% [" + cells(-1) + "] 0 B/0 B\n");
}

TEST_F(Progress, EndLineFinishesAnInterruptedLineOnly) {
  auto path = dir_.Write("fw.bin", std::string(1000, 'x'));
  ProgressReader reader(t_.env, path);
  // Nothing has been drawn yet, so there is no line to finish.
  reader.line()->EndLine();
  EXPECT_EQ(t_.err.str(), "");
  std::string buffer(300, '\0');
  ASSERT_TRUE(reader.Read(std::span<char>(buffer.data(), buffer.size())).has_value());
  reader.line()->EndLine();
  // The second call must add nothing: one interrupted line gets one line end.
  reader.line()->EndLine();
  EXPECT_EQ(t_.err.str(), base::ProgressBar(300, 1000) + "\n");
}

TEST_F(Progress, OpenErrorsNameThePath) {
  ProgressReader missing(t_.env, dir_.path() / "missing.bin");
  std::string buffer(16, '\0');
  auto n = missing.Read(std::span<char>(buffer.data(), buffer.size()));
  ASSERT_FALSE(n.has_value());
  EXPECT_EQ(n.error().message(),
            "open " + (dir_.path() / "missing.bin").string() + ": no such file or directory");
  // Read returns the open error before it reaches the progress line, so nothing is drawn.
  EXPECT_EQ(t_.err.str(), "");
}

}  // namespace
}  // namespace orvctl::files
