#pragma once

#include <yaml.h>

#include <string>
#include <string_view>

#include "orvctl/base/error.h"
#include "orvctl/yaml/yaml_to_json.h"

namespace orvctl::yaml {

// The one place that speaks to libyaml: its parser and events, owned and released here.
class EventParser {
 public:
  explicit EventParser(std::string_view source);
  ~EventParser();
  EventParser(const EventParser&) = delete;
  EventParser& operator=(const EventParser&) = delete;

  // Moves to the next event; false on a syntax error, described by error().
  bool next();
  const yaml_event_t& event() const { return event_; }

  // libyaml's problem, and "yaml: line N: <problem>".
  std::string_view problem() const;
  std::string error() const;
  // Where libyaml met its problem.
  Mark problemMark() const;

  // Reads the stream's start and the first document's start: false when the stream holds no
  // document. Fails on a syntax error.
  Result<bool> startDocument();
  // Reads the end of the first document once its root node is complete. Fails on a syntax error,
  // and on a block root that ends where it cannot go on ("- a\nb: c"), which libyaml reports when
  // asked for the next document.
  Status endDocument(bool block_root);

 private:
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool ok_ = false;
  bool has_event_ = false;
};

inline std::string_view textOf(const yaml_char_t* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

inline uint32_t lineOf(const yaml_event_t& event) {
  return static_cast<uint32_t>(event.start_mark.line + 1);
}

inline Mark markOf(const yaml_event_t& event) {
  return Mark{static_cast<uint32_t>(event.start_mark.line + 1),
              static_cast<uint32_t>(event.start_mark.column + 1)};
}

}  // namespace orvctl::yaml
