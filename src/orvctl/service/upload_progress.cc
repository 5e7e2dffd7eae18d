#include "orvctl/service/upload_progress.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/utf8.h"

namespace orvctl::service {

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
    divisor *= kUnit;
    ++unit;
  }
  return fmt::format("{:.2f} {}B", static_cast<double>(count) / static_cast<double>(divisor),
                     kUnits[unit]);
}

std::string ProgressLine(std::int64_t read_bytes, std::int64_t total) {
  double fraction = total > 0 ? static_cast<double>(read_bytes) / static_cast<double>(total) : 1.0;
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

void ProgressLineDrawer::Advance(std::int64_t count, std::optional<std::int64_t> total,
                                 bool ended) {
  read_bytes_ += count;
  auto now = env_.now();
  bool first_data = count > 0 && count == read_bytes_;
  bool complete = total ? read_bytes_ >= *total : ended;
  // The end-of-body read after the last data would draw the finished line a second time.
  bool interval_passed = !last_printed_ || now - *last_printed_ >= kRedrawInterval;
  bool due = complete ? !completion_drawn_ || (count > 0 && interval_passed) : interval_passed;
  if (!first_data && !due) return;
  std::string line = total ? ProgressLine(read_bytes_, *total) : SentLine(read_bytes_, complete);
  *env_.err << line;
  env_.err->flush();
  last_printed_ = now;
  line_open_ = !line.ends_with('\n');
  open_width_ = base::Utf8CodePoints(line) - 1;  // without the leading "\r"
  completion_drawn_ |= complete;
}

void ProgressLineDrawer::Interrupt() {
  if (!line_open_) return;
  // Spaces, not an erasing control sequence: they blank the line on every terminal.
  *env_.err << '\r' << std::string(open_width_, ' ') << '\r';
  env_.err->flush();
  line_open_ = false;
  last_printed_.reset();
}

void ProgressLineDrawer::EndLine() {
  if (!line_open_) return;
  *env_.err << '\n';
  env_.err->flush();
  line_open_ = false;
}

void BodyProgress::Sent(std::uint64_t sent, std::optional<std::uint64_t> total) {
  if (total) total_ = static_cast<std::int64_t>(*total);
  auto count = static_cast<std::int64_t>(sent) - drawer_.read_bytes();
  drawer_.Advance(count, total_, false);
}

void BodyProgress::Finished() {
  if (!total_ && drawer_.read_bytes() > 0) drawer_.Advance(0, std::nullopt, true);
  drawer_.EndLine();
}

std::shared_ptr<BodyProgress> ProgressOnTerminal(const base::Env& env) {
  if (!env.stderr_is_terminal) return nullptr;
  return std::make_shared<BodyProgress>(env);
}

}  // namespace orvctl::service
