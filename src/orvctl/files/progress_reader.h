#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "orvctl/base/env.h"
#include "orvctl/base/http_client.h"
#include "orvctl/base/progress.h"
#include "orvctl/http/body_readers.h"

namespace orvctl::files {

// Reads the file being uploaded and draws its progress line (base::ProgressLine) on env.err,
// terminal or not: at the first read that returns data, at the first read that completes the
// file, and otherwise at most every 100 ms.
// The file is opened, and its size taken as the total, at the first read.
class ProgressReader : public base::BodyReader {
 public:
  ProgressReader(const base::Env& env, std::filesystem::path path);

  // The next bytes of the file; 0 at its end. Fails with the file's open or read error.
  Result<std::size_t> Read(std::span<char> buffer) override;
  // The line drawn, for the request to tell it when the upload has ended.
  const std::shared_ptr<base::ProgressLine>& line() const { return progress_; }

  std::int64_t total() const { return total_; }
  std::int64_t read_bytes() const { return progress_->read_bytes(); }

 private:
  http::FileReader file_;
  bool opened_ = false;
  std::int64_t total_ = 0;
  std::shared_ptr<base::ProgressLine> progress_;
};

}  // namespace orvctl::files
