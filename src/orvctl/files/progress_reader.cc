#include "orvctl/files/progress_reader.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/files/format_bytes.h"

namespace orvctl::files {

namespace {
constexpr int kCells = 50;
constexpr std::chrono::milliseconds kRedrawInterval{100};
}  // namespace

std::string progressLine(std::int64_t read_bytes, std::int64_t total) {
  double fraction = total > 0 ? static_cast<double>(read_bytes) / static_cast<double>(total) : 1.0;
  auto marker = static_cast<std::int64_t>(kCells * fraction);
  std::string cells;
  for (int i = 0; i < kCells; ++i) cells += i == marker ? "►" : "─";
  std::string line = fmt::format("\r{:.2f}% [{}] {}/{}", 100 * fraction, cells,
                                 formatBytes(read_bytes), formatBytes(total));
  if (read_bytes >= total) line += "\n";
  return line;
}

ProgressReader::ProgressReader(const base::Env& env, std::filesystem::path path)
    : env_(env), file_(std::move(path)) {}

Result<std::size_t> ProgressReader::Read(std::span<char> buffer) {
  if (!opened_) {
    if (auto opened = file_.Open(); !opened) return Fail(opened.error());
    opened_ = true;
    total_ = file_.size();
  }
  auto read = file_.Read(buffer);
  if (!read) return read;
  auto count = static_cast<std::int64_t>(*read);
  read_bytes_ += count;
  auto now = env_.now();
  bool first_data = count > 0 && count == read_bytes_;
  bool complete = read_bytes_ >= total_;
  // The end-of-file read after the last data would draw the finished line a second time.
  bool interval_passed = !last_printed_ || now - *last_printed_ >= kRedrawInterval;
  bool due = complete ? !completion_drawn_ || (count > 0 && interval_passed) : interval_passed;
  if (first_data || due) draw(now);
  return read;
}

void ProgressReader::draw(std::chrono::system_clock::time_point now) {
  std::string line = progressLine(read_bytes_, total_);
  *env_.err << line;
  env_.err->flush();
  last_printed_ = now;
  line_open_ = !line.ends_with('\n');
  completion_drawn_ |= read_bytes_ >= total_;
}

void ProgressReader::EndLine() {
  if (!line_open_) return;
  *env_.err << '\n';
  env_.err->flush();
  line_open_ = false;
}

}  // namespace orvctl::files
