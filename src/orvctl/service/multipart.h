#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvctl/base/env.h"
#include "orvctl/base/http_client.h"

namespace orvctl::service {

// A multipart/form-data body produced while it is read, so that file parts are streamed from
// their readers instead of being held in memory. Add every part, then hand the writer to an
// HttpRequest as its stream; the closing boundary follows the last part.
class MultipartWriter : public base::BodyReader {
 public:
  // A writer with a fresh boundary of 60 hexadecimal digits drawn from env.random.
  explicit MultipartWriter(const base::Env& env);
  // A writer with the given boundary.
  explicit MultipartWriter(std::string boundary) : boundary_(std::move(boundary)) {}

  // The boundary between the parts.
  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>", the Content-Type of the request.
  std::string FormDataContentType() const;

  // Appends a form field `name` holding `value`.
  void AddField(std::string_view name, std::string value);
  // Appends a form file `field` named `filename` (type application/octet-stream) whose content
  // is read from `content` as the body is sent. With `size`, the content must deliver exactly
  // that many bytes (or fail), so that Length holds.
  void AddFile(std::string_view field, std::string_view filename,
               std::shared_ptr<base::BodyReader> content,
               std::optional<std::uint64_t> size = std::nullopt);

  // The length of the whole body in bytes, closing boundary included; nullopt when a file part
  // was added without its size. Call it before the first Read.
  std::optional<std::uint64_t> Length() const;

  // The next bytes of the body; 0 after the closing boundary. Fails with the error of a part's
  // reader.
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  struct Segment {
    std::string text;                     // written first
    std::shared_ptr<base::BodyReader> content;  // then this, when set
  };
  void beginPart(std::string headers);

  std::string boundary_;
  std::deque<Segment> segments_;
  std::uint64_t known_length_ = 0;  // of the segments so far, sized contents included
  bool unknown_length_ = false;
  size_t parts_ = 0;
  bool closed_ = false;
  size_t text_offset_ = 0;
};

}  // namespace orvctl::service
