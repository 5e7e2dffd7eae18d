#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "orvctl/base/http_client.h"
#include "orvctl/base/unique_fd.h"

namespace orvctl::http {

// Streams a text held in memory.
class StringReader : public base::BodyReader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  // Copies the next bytes of the text; 0 at its end. Never fails.
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  std::string text_;
  std::size_t offset_ = 0;
};

// Streams a file. The file is opened by Open, or by the first Read, and closed with the reader.
class FileReader : public base::BodyReader {
 public:
  explicit FileReader(std::filesystem::path path);
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens the file unless it is open; fails with "open <path>: <reason>", also for anything
  // that is neither a regular file nor a directory (a FIFO, a socket, a device).
  Status Open();
  // Size of the open file in bytes (0 before Open).
  std::int64_t size() const { return size_; }
  // The next bytes of the file; 0 at its end. Fails with "open <path>: <reason>" or
  // "read <path>: <reason>" (a directory fails here), and with "read <path>: the file ended
  // after <n> of its <size> bytes" when the file ends before the size it had when opened.
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  std::filesystem::path path_;
  base::UniqueFd fd_;
  std::int64_t size_ = 0;
  std::int64_t read_ = 0;
};

}  // namespace orvctl::http
