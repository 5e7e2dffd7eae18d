#pragma once

#include <cstdint>
#include <filesystem>

#include "orvctl/base/env.h"
#include "orvctl/base/http_client.h"
#include "orvctl/service/body_readers.h"
#include "orvctl/service/stream_request.h"
#include "orvctl/service/upload_progress.h"

namespace orvctl::files {

// Reads the file being uploaded and draws its progress line (service::ProgressLine) on env.err:
// at the first read that returns data, at the first read that completes the file, and otherwise
// at most every 100 ms.
// The file is opened, and its size taken as the total, at the first read.
class ProgressReader : public base::BodyReader, public service::UploadProgress {
 public:
  ProgressReader(const base::Env& env, std::filesystem::path path);

  // The next bytes of the file; 0 at its end. Fails with the file's open or read error.
  Result<std::size_t> Read(std::span<char> buffer) override;
  // Ends a progress line that was drawn but not completed (the upload stopped early), so that
  // whatever is printed next starts on a line of its own.
  void EndLine() { progress_.EndLine(); }
  // The upload ended: EndLine.
  void Finished() override { EndLine(); }

  std::int64_t total() const { return total_; }
  std::int64_t read_bytes() const { return progress_.read_bytes(); }

 private:
  service::FileReader file_;
  bool opened_ = false;
  std::int64_t total_ = 0;
  service::ProgressLineDrawer progress_;
};

}  // namespace orvctl::files
