#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "orvctl/base/env.h"
#include "orvctl/base/http_client.h"
#include "orvctl/service/body_readers.h"
#include "orvctl/service/stream_request.h"

namespace orvctl::files {

// The progress line for `read_bytes` of `total`: "\r<percent>% [<50 cells>] <read>/<total>",
// the cell at index 50 * fraction holding "►" and every other "─", and a line end once all is
// read. A total of zero counts as complete (100.00%, every cell "─").
std::string progressLine(std::int64_t read_bytes, std::int64_t total);

// Reads the file being uploaded and draws its progress line on env.err: at the first read that
// returns data, at the first read that completes the file, and otherwise at most every 100 ms.
// The file is opened, and its size taken as the total, at the first read.
class ProgressReader : public base::BodyReader, public service::UploadProgress {
 public:
  ProgressReader(const base::Env& env, std::filesystem::path path);

  // The next bytes of the file; 0 at its end. Fails with the file's open or read error.
  Result<std::size_t> Read(std::span<char> buffer) override;
  // Ends a progress line that was drawn but not completed (the upload stopped early), so that
  // whatever is printed next starts on a line of its own.
  void EndLine();
  // The upload ended: EndLine.
  void Finished() override { EndLine(); }

  std::int64_t total() const { return total_; }
  std::int64_t read_bytes() const { return read_bytes_; }

 private:
  void draw(std::chrono::system_clock::time_point now);

  const base::Env& env_;
  service::FileReader file_;
  bool opened_ = false;
  std::int64_t total_ = 0;
  std::int64_t read_bytes_ = 0;
  std::optional<std::chrono::system_clock::time_point> last_printed_;
  bool completion_drawn_ = false;
  bool line_open_ = false;
};

}  // namespace orvctl::files
