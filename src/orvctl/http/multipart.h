#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/http_client.h"

namespace orvctl::http {

// A multipart/form-data body produced while it is read, so that file parts are streamed from
// their readers instead of being held in memory. Add every part, then hand the writer to an
// HttpRequest as its stream; the closing boundary follows the last part.
class MultipartWriter : public base::BodyReader {
 public:
  // A writer with a fresh boundary of 60 hexadecimal digits drawn from env.random.
  explicit MultipartWriter(const base::Env& env);

  // The boundary between the parts.
  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>", the Content-Type of the request.
  std::string FormDataContentType() const;

  // Appends a form field `name` holding `value`.
  void AddField(std::string_view name, std::string value);
  // Appends a form file `field` named `filename` (type application/octet-stream) whose content
  // is read from `content` as the body is sent. `size`, when known, is shown by Outline and
  // counted by Length; the content must then deliver exactly that many bytes (or fail).
  void AddFile(std::string_view field, std::string_view filename,
               std::shared_ptr<base::BodyReader> content, std::optional<std::int64_t> size = {});

  // The length of the whole body in bytes, closing boundary included; nullopt when a file part
  // was added without its size or a part source is set. Call it before the first Read.
  std::optional<std::uint64_t> Length() const;

  // The body as a verbose dump shows it, built without reading any part: boundaries and part
  // headers as sent, each field's value as `show_value` returns it, and each file's content
  // replaced by one line `<file "fw.bin", 1024 bytes>` (`<file "fw.bin", size unknown>`).
  std::string Outline(const std::function<std::string(const std::string&)>& show_value) const;

  // Called whenever every part added so far has been read, so that parts can be added while the
  // body is sent: it adds parts and returns true, or returns false when no more parts follow (the
  // closing boundary comes next), or an error that ends the body.
  using PartSource = std::function<Result<bool>(MultipartWriter&)>;
  void SetPartSource(PartSource source) { source_ = std::move(source); }

  // The next bytes of the body; 0 after the closing boundary. Fails with the error of a part's
  // reader or of the part source.
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  struct Segment {
    std::string text;                           // written first
    std::shared_ptr<base::BodyReader> content;  // then this, when set
  };
  void beginPart(std::string headers);
  // The final boundary.
  std::string closingText() const;

  // What Outline shows of one part.
  struct PartOutline {
    std::string head;                     // the boundary line and the part's headers
    std::string value;                    // a field's value
    std::optional<std::string> filename;  // set for a file
    std::optional<std::int64_t> size;
  };

  std::string boundary_;
  std::vector<PartOutline> outline_;
  std::deque<Segment> segments_;
  PartSource source_;
  std::uint64_t known_length_ = 0;  // of the segments so far, sized contents included
  bool unknown_length_ = false;
  size_t parts_ = 0;
  bool closed_ = false;
  size_t text_offset_ = 0;
};

}  // namespace orvctl::http
