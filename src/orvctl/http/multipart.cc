/*
 * Builds a multipart/form-data body piece by piece and hands it out on demand. Adding a part
 * queues a segment, made of text and an optional reader, and records an outline entry, so showing
 * the body does not consume it. Read drains the queue from the front, asks the part source for
 * more when it runs dry, and queues the closing boundary last. The part counter decides whether a
 * line end precedes a boundary, and the length is summed as parts are added, not as they are read.
 */
#include "orvctl/http/multipart.h"

#include <algorithm>
#include <cstring>

#include <fmt/core.h>

#include "orvctl/base/strings.h"

namespace orvctl::http {

namespace {

// Quotes and backslashes are escaped inside the quoted parameter; line ends are percent-encoded
// so that a file name cannot end the part's header block and forge headers of its own.
std::string escapeParameter(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Each random value gives 16 digits, so four values make 64, of which the last 4 are cut off.
MultipartWriter::MultipartWriter(const base::Env& env) {
  std::string hex;
  while (hex.size() < 60) hex += fmt::format("{:016x}", env.random());
  boundary_ = hex.substr(0, 60);
}

std::string MultipartWriter::FormDataContentType() const {
  return "multipart/form-data; boundary=" + boundary_;
}

// The line end before the boundary belongs to the delimiter and ends the previous part, so a body
// without parts starts directly with the dashes.
std::string MultipartWriter::closingText() const {
  return (parts_ == 0 ? "" : "\r\n") + ("--" + boundary_ + "--\r\n");
}

// The text is counted and copied into the outline before it is moved into the segment. The caller
// then completes the entries at the back of both lists.
void MultipartWriter::beginPart(std::string headers) {
  std::string text = parts_ == 0 ? "" : "\r\n";
  text += "--" + boundary_ + "\r\n" + headers + "\r\n";
  known_length_ += text.size();
  outline_.push_back(PartOutline{text, "", std::nullopt, std::nullopt});
  segments_.push_back(Segment{std::move(text), nullptr});
  ++parts_;
}

void MultipartWriter::AddField(std::string_view name, std::string value) {
  beginPart(fmt::format("Content-Disposition: form-data; name=\"{}\"\r\n", escapeParameter(name)));
  known_length_ += value.size();
  outline_.back().value = value;
  // A field needs no reader: its value goes out with the headers as one text.
  segments_.back().text += value;
}

void MultipartWriter::AddFile(std::string_view field, std::string_view filename,
                              std::shared_ptr<base::BodyReader> content,
                              std::optional<std::int64_t> size) {
  beginPart(
      fmt::format("Content-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n"
                  "Content-Type: application/octet-stream\r\n",
                  escapeParameter(field), escapeParameter(filename)));
  outline_.back().filename = std::string(filename);
  outline_.back().size = size;
  segments_.back().content = std::move(content);
  if (size) {
    known_length_ += static_cast<std::uint64_t>(*size);
  } else {
    unknown_length_ = true;
  }
}

std::optional<std::uint64_t> MultipartWriter::Length() const {
  // Parts still to come from a source have no length yet.
  if (unknown_length_ || source_) return std::nullopt;
  return known_length_ + closingText().size();
}

std::string MultipartWriter::Outline(
    const std::function<std::string(const std::string&)>& show_value) const {
  std::string text;
  for (const auto& part : outline_) {
    text += part.head;
    if (!part.filename) {
      text += show_value(part.value);
    } else if (part.size) {
      text += fmt::format("<file {}, {} bytes>", base::Quote(*part.filename), *part.size);
    } else {
      text += fmt::format("<file {}, size unknown>", base::Quote(*part.filename));
    }
  }
  return text + closingText();
}

Result<std::size_t> MultipartWriter::Read(std::span<char> buffer) {
  // The buffer is filled as far as the parts allow, so that small parts and their headers travel
  // together instead of as one tiny write (and chunk) each.
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    std::span<char> rest = buffer.subspan(filled);
    if (segments_.empty()) {
      if (closed_) break;
      if (source_) {
        auto more = source_(*this);
        if (!more) return Fail(more.error());
        // The source may have added parts, so the queue is looked at again; after true without a
        // new part the source is asked once more.
        if (*more) continue;
        source_ = nullptr;
      }
      closed_ = true;
      segments_.push_back(Segment{closingText(), nullptr});
    }
    Segment& segment = segments_.front();
    if (text_offset_ < segment.text.size()) {
      size_t count = std::min(rest.size(), segment.text.size() - text_offset_);
      std::memcpy(rest.data(), segment.text.data() + text_offset_, count);
      text_offset_ += count;
      filled += count;
      continue;
    }
    if (segment.content) {
      auto read = segment.content->Read(rest);
      if (!read) return Fail(read.error());
      // Zero bytes mean that the reader is at its end, so control falls through to dropping the
      // segment.
      if (*read > 0) {
        filled += *read;
        continue;
      }
    }
    segments_.pop_front();
    // The offset counts within the front segment's text, so it starts over for the next one.
    text_offset_ = 0;
  }
  return filled;
}

}  // namespace orvctl::http
