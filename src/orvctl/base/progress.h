#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvctl/base/env.h"

namespace orvctl::base {

// A byte count for people, base 1024: "512 B" below 1024, else two decimals and the largest
// unit of K, M, G, T, P, E that the whole count reaches ("1.50 KB"). The unit is chosen before
// rounding, so 1048575 is "1024.00 KB".
std::string FormatBytes(std::int64_t count);

// The progress bar for `read_bytes` of `total`: "\r<percent>% [<50 cells>] <read>/<total>", the
// cell at index 50 * fraction holding "►" and every other "─", and a line end once all is read.
// A total of zero counts as complete (100.00%, every cell "─").
std::string ProgressBar(std::int64_t read_bytes, std::int64_t total);

// The progress of an upload of unknown size: "\r<read> sent", and a line end once the body has
// ended.
std::string SentLine(std::int64_t read_bytes, bool ended);

// The progress line of one upload on env.err, redrawn in place: drawn at the first count that
// brings data, at the first count that completes the body, and otherwise at most every 100 ms.
// Whoever makes one decides whether it is drawn at all (ProgressOnTerminal draws only on a
// terminal); it counts either what is read of a file (Advance) or what has gone out (Sent).
class ProgressLine {
 public:
  explicit ProgressLine(const Env& env) : env_(env) {}

  // Counts `count` more bytes of `total` (nullopt while the size is unknown; the body is then
  // complete when `ended`) and draws the line when it is due.
  void Advance(std::int64_t count, std::optional<std::int64_t> total, bool ended);
  // `sent` bytes in all have gone out, of `total` when the length is known.
  void Sent(std::uint64_t sent, std::optional<std::uint64_t> total);
  // The upload has ended, with an answer or an error: a line of unknown total is drawn a last
  // time as finished, any other open line is ended where it stands.
  void Finished();
  // Ends a line that was drawn but not completed (the upload stopped early), so that whatever
  // is printed next starts on a line of its own.
  void EndLine();
  // Blanks a line that was drawn but not completed, so that a message printed to the same
  // terminal starts at its first column; the next count draws the line again below it.
  void Interrupt();

  std::int64_t read_bytes() const { return read_bytes_; }

 private:
  const Env& env_;
  std::int64_t read_bytes_ = 0;
  std::optional<std::int64_t> total_;  // as last told by Sent
  std::optional<std::chrono::system_clock::time_point> last_printed_;
  bool completion_drawn_ = false;
  bool line_open_ = false;
  std::size_t open_width_ = 0;  // characters of the open line
};

// A ProgressLine when standard error is a terminal, else nullptr: a log must not fill with
// redrawn lines.
std::shared_ptr<ProgressLine> ProgressOnTerminal(const Env& env);

}  // namespace orvctl::base
