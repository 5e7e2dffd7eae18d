/*
 * Feeds a file to the uploader piece by piece and reports every successful read to the progress
 * line.
 */
#include "orvctl/files/progress_reader.h"

namespace orvctl::files {

ProgressReader::ProgressReader(const base::Env& env, std::filesystem::path path)
    : file_(std::move(path)), progress_(std::make_shared<base::ProgressLine>(env)) {}

Result<std::size_t> ProgressReader::Read(std::span<char> buffer) {
  if (!opened_) {
    if (auto opened = file_.Open(); !opened) return Fail(opened.error());
    opened_ = true;
    total_ = file_.size();
  }
  auto read = file_.Read(buffer);
  if (!read) return read;
  // A read of 0 bytes reports the end, so an empty file gets its finished line too.
  progress_->Advance(static_cast<std::int64_t>(*read), total_, *read == 0);
  return read;
}

}  // namespace orvctl::files
