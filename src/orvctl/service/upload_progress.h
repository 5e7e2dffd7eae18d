#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvctl/base/env.h"
#include "orvctl/base/http_client.h"
#include "orvctl/service/stream_request.h"

namespace orvctl::service {

// A byte count for people, base 1024: "512 B" below 1024, else two decimals and the largest
// unit of K, M, G, T, P, E that the whole count reaches ("1.50 KB"). The unit is chosen before
// rounding, so 1048575 is "1024.00 KB".
std::string FormatBytes(std::int64_t count);

// The progress line for `read_bytes` of `total`: "\r<percent>% [<50 cells>] <read>/<total>",
// the cell at index 50 * fraction holding "►" and every other "─", and a line end once all is
// read. A total of zero counts as complete (100.00%, every cell "─").
std::string ProgressLine(std::int64_t read_bytes, std::int64_t total);

// The progress line of an upload of unknown size: "\r<read> sent", and a line end once the body
// has ended.
std::string SentLine(std::int64_t read_bytes, bool ended);

// Draws the progress line of one upload on env.err: at the first read that returns data, at the
// first read that completes the body, and otherwise at most every 100 ms.
class ProgressLineDrawer {
 public:
  explicit ProgressLineDrawer(const base::Env& env) : env_(env) {}

  // Counts `count` more bytes read of `total` (nullopt while the size is unknown; the body is then
  // complete when `ended`) and draws the line when it is due.
  void Advance(std::int64_t count, std::optional<std::int64_t> total, bool ended);
  // Ends a line that was drawn but not completed (the upload stopped early), so that whatever
  // is printed next starts on a line of its own.
  void EndLine();
  // Blanks a line that was drawn but not completed, so that a message printed to the same
  // terminal starts at its first column; the next Advance draws the line again below it.
  void Interrupt();

  std::int64_t read_bytes() const { return read_bytes_; }

 private:
  const base::Env& env_;
  std::int64_t read_bytes_ = 0;
  std::optional<std::chrono::system_clock::time_point> last_printed_;
  bool completion_drawn_ = false;
  bool line_open_ = false;
  std::size_t open_width_ = 0;  // characters of the open line
};

// The progress line of an upload whose body is not a file of its own (a job's binaries, a
// workspace), told by SendStream how much of the body has gone out.
class BodyProgress : public UploadProgress {
 public:
  explicit BodyProgress(const base::Env& env) : drawer_(env) {}

  // `sent` bytes of the body have gone out, of `total` when the length is known.
  void Sent(std::uint64_t sent, std::optional<std::uint64_t> total) override;
  // The request has ended: a line of known total is ended where it stands, one of unknown total
  // is drawn a last time as finished.
  void Finished() override;
  // A message is about to be printed while the body goes out: see ProgressLineDrawer::Interrupt.
  void Interrupt() { drawer_.Interrupt(); }

 private:
  ProgressLineDrawer drawer_;
  std::optional<std::int64_t> total_;
};

// A BodyProgress when standard error is a terminal, else nullptr: a log must not fill with
// redrawn lines.
std::shared_ptr<BodyProgress> ProgressOnTerminal(const base::Env& env);

}  // namespace orvctl::service
