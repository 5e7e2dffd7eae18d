/*
 * Drives libyaml's parser while holding one event at a time. A caller runs startDocument(), then
 * next() for each node event until the root is complete, then endDocument(). What event() returns
 * is good only until the following next(), which releases it.
 */
#include "orvctl/yaml/yaml_events.h"

#include <fmt/core.h>

namespace orvctl::yaml {

// libyaml keeps a pointer to the input and does not copy it, so `source` must outlive the parser.
EventParser::EventParser(std::string_view source) {
  ok_ = yaml_parser_initialize(&parser_) != 0;
  if (ok_) {
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(source.data()),
                                 source.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
}

EventParser::~EventParser() {
  if (has_event_) yaml_event_delete(&event_);
  if (ok_) yaml_parser_delete(&parser_);
}

bool EventParser::next() {
  // The flag drops before parsing, so that after a failed parse the destructor does not delete the
  // same event again.
  if (has_event_) {
    yaml_event_delete(&event_);
    has_event_ = false;
  }
  if (!ok_ || yaml_parser_parse(&parser_, &event_) == 0) return false;
  has_event_ = true;
  return true;
}

std::string_view EventParser::problem() const {
  if (!ok_) return "out of memory";
  return parser_.problem != nullptr ? parser_.problem : "unknown problem parsing YAML content";
}

std::string EventParser::error() const {
  return fmt::format("yaml: line {}: {}", parser_.problem_mark.line + 1, problem());
}

Mark EventParser::problemMark() const {
  if (!ok_) return Mark{1, 1};
  return Mark{static_cast<uint32_t>(parser_.problem_mark.line + 1),
              static_cast<uint32_t>(parser_.problem_mark.column + 1)};
}

Result<bool> EventParser::startDocument() {
  if (!next()) return Fail(error());
  if (!next()) return Fail(error());
  return event_.type != YAML_STREAM_END_EVENT;
}

Status EventParser::endDocument(bool block_root) {
  // This event must be the document end, since its `implicit` field is read below. Only the one
  // problem named there fails the document; others met while reading on are ignored.
  if (!next()) return Fail(error());
  // After a root written in flow style, or an explicit end, what follows is left unread, as
  // other readers do.
  if (block_root && event_.data.document_end.implicit != 0 && !next() &&
      problem() == "did not find expected <document start>") {
    return Fail(error());
  }
  return Ok();
}

}  // namespace orvctl::yaml
