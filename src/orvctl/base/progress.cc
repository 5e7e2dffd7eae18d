/*
 * Draws a transfer's progress on one terminal line, rewritten in place after a carriage return.
 * Sent turns running totals into steps for Advance, which adds them up, decides whether a redraw
 * is due and remembers whether the line is still open. Interrupt and EndLine act only on an open
 * line: the first blanks it, the second ends it with a newline.
 */
#include "orvctl/base/progress.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/utf8.h"

namespace orvctl::base {

namespace {
constexpr int kCells = 50;
constexpr std::chrono::milliseconds kRedrawInterval{100};
}  // namespace

std::string FormatBytes(std::int64_t count) {
  constexpr std::int64_t kUnit = 1024;
  if (count < kUnit) return fmt::format("{} B", count);
  constexpr char kUnits[] = "KMGTPE";
  std::int64_t divisor = kUnit;
  int unit = 0;
  // At most five steps: the largest int64 is below 8 EiB.
  for (std::int64_t n = count / kUnit; n >= kUnit; n /= kUnit) {
    // 1536 takes no step and prints as 1.50 KB; 1048576 starts with n = 1024, takes one and prints
    // as 1.00 MB.
    divisor *= kUnit;
    ++unit;
  }
  return fmt::format("{:.2f} {}B", static_cast<double>(count) / static_cast<double>(divisor),
                     kUnits[unit]);
}

std::string ProgressBar(std::int64_t read_bytes, std::int64_t total) {
  double fraction = total > 0 ? static_cast<double>(read_bytes) / static_cast<double>(total) : 1.0;
  // Halfway the marker is cell 25; at the full size it is 50, past the last cell, so a finished
  // bar shows none.
  auto marker = static_cast<std::int64_t>(kCells * fraction);
  std::string cells;
  for (int i = 0; i < kCells; ++i) cells += i == marker ? "►" : "─";
  std::string line = fmt::format("\r{:.2f}% [{}] {}/{}", 100 * fraction, cells,
                                 FormatBytes(read_bytes), FormatBytes(total));
  if (read_bytes >= total) line += "\n";
  return line;
}

std::string SentLine(std::int64_t read_bytes, bool ended) {
  return fmt::format("\r{} sent{}", FormatBytes(read_bytes), ended ? "\n" : "");
}

void ProgressLine::Advance(std::int64_t count, std::optional<std::int64_t> total, bool ended) {
  read_bytes_ += count;
  if (total) total_ = total;
  auto now = env_.now();
  // The two are equal only if nothing was counted before, so the first data is drawn at once.
  bool first_data = count > 0 && count == read_bytes_;
  bool complete = total ? read_bytes_ >= *total : ended;
  // The end-of-body read after the last data would draw the finished line a second time.
  bool interval_passed = !last_printed_ || now - *last_printed_ >= kRedrawInterval;
  bool due = complete ? !completion_drawn_ || (count > 0 && interval_passed) : interval_passed;
  if (!first_data && !due) return;
  std::string line = total ? ProgressBar(read_bytes_, *total) : SentLine(read_bytes_, complete);
  *env_.err << line;
  env_.err->flush();
  last_printed_ = now;
  line_open_ = !line.ends_with('\n');
  // Counted in code points because the bar's characters take several bytes each; Interrupt writes
  // this many spaces.
  open_width_ = Utf8CodePoints(line) - 1;  // without the leading "\r"
  completion_drawn_ |= complete;
}

void ProgressLine::Interrupt() {
  if (!line_open_) return;
  // Spaces, not an erasing control sequence: they blank the line on every terminal.
  *env_.err << '\r' << std::string(open_width_, ' ') << '\r';
  env_.err->flush();
  line_open_ = false;
  // With no last print time the next Advance takes the interval as passed and can redraw at once.
  last_printed_.reset();
}

void ProgressLine::EndLine() {
  if (!line_open_) return;
  *env_.err << '\n';
  env_.err->flush();
  line_open_ = false;
}

void ProgressLine::Sent(std::uint64_t sent, std::optional<std::uint64_t> total) {
  std::optional<std::int64_t> known = total_;
  if (total) known = static_cast<std::int64_t>(*total);
  // `sent` is a running total while Advance adds a step: 300 after 200 gives 100.
  Advance(static_cast<std::int64_t>(sent) - read_bytes_, known, false);
}

void ProgressLine::Finished() {
  // Without a total only `ended` can mark the transfer complete, so the last line is drawn here.
  if (!total_ && read_bytes_ > 0) Advance(0, std::nullopt, true);
  EndLine();
}

std::shared_ptr<ProgressLine> ProgressOnTerminal(const Env& env) {
  if (!env.stderr_is_terminal) return nullptr;
  return std::make_shared<ProgressLine>(env);
}

}  // namespace orvctl::base
