#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "orvctl/base/error.h"
#include "orvctl/base/http_client.h"
#include "orvctl/base/unique_fd.h"

namespace orvctl::jobs {

// A local binary streamed into an upload, which delivers exactly the size the file had when it
// was opened: the request announces that length beforehand.
class BinaryFile : public base::BodyReader {
 public:
  // Opens `path` for reading. Fails with "open <path>: <reason>", "read <path>: is a directory"
  // or "open <path>: not a regular file"; a FIFO or device is refused without blocking on it.
  static Result<std::shared_ptr<BinaryFile>> Open(const std::filesystem::path& path);
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  std::uint64_t size() const { return size_; }

  // The next bytes of the file; 0 once `size` bytes were delivered. Fails with "read <path>:
  // <reason>", or with "file was not copied into the multipart correctly, only <n> of <size>
  // have been copied" when the file turns out shorter or longer than its size.
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  BinaryFile(std::filesystem::path path, base::UniqueFd fd, std::uint64_t size)
      : path_(std::move(path)), fd_(std::move(fd)), size_(size) {}
  Result<std::size_t> readSome(std::span<char> buffer);

  std::filesystem::path path_;
  base::UniqueFd fd_;
  std::uint64_t size_ = 0;
  std::uint64_t copied_ = 0;
};

}  // namespace orvctl::jobs
