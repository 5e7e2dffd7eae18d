#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/error.h"
#include "orvctl/json/json_value.h"

namespace orvctl::json {

// Reads one JSON text (RFC 8259) value by value, without building a tree: a decoder asks for
// what it expects next, takes scalars and member keys as they come and skips what it does not
// want, so that a large answer is never held as a value beside the records made from it.
// ParseJson builds its trees with it too, so both read the same language and fail with the same
// messages.
//
// The first syntax error ("invalid JSON at byte N: ...", N counted from 1, the text never quoted)
// sticks: every later call fails with it. The caller keeps to the grammar: after NextMember or
// NextElement said that an item follows, and at the start, exactly one value is read (by a Read
// call, Begin... and its items, Skip or ReadValue).
class PullReader {
 public:
  PullReader(std::string_view text, const ReadOptions& options);

  // The kind of the next value, judged by its first byte (white space before it is passed);
  // the value itself is checked when it is read. Fails when no value can start there.
  Result<JsonType> Peek();

  // The next value, which must be of the kind named (Peek says which it is).
  Status ReadNull();
  Result<bool> ReadBoolean();
  // The number's literal as written; a view into the text.
  Result<std::string_view> ReadNumber();
  // The string's text with its escapes decoded; the view lasts until the next call.
  Result<std::string_view> ReadString();

  // Enters the object or array that comes next.
  Status BeginObject();
  Status BeginArray();
  // Whether another member of the innermost open object follows: then `key` holds its key
  // (until the next call) and its value is next; otherwise the object has ended and is left.
  Result<bool> NextMember(std::string_view& key);
  // Whether another element of the innermost open array follows (its value is next); otherwise
  // the array has ended and is left.
  Result<bool> NextElement();

  // A quick count of the elements of the array ahead, and the length of its text, for reserving
  // room before reading them: the text is not checked and nothing is read, so a malformed one
  // gives a wrong count. Zero for anything but an array.
  struct ArrayExtent {
    std::size_t elements = 0;
    std::size_t bytes = 0;
  };
  ArrayExtent LookAheadArray();

  // Reads the next value, checking it, and drops it.
  Status Skip();
  // Reads the next value as a tree.
  Result<JsonValue> ReadValue();

  // After the outermost value: fails unless only white space follows, or (first_value_only)
  // succeeds whatever follows.
  Status Finish();

  // The whole text and the offset of the next unread byte: the text of a value is the span
  // between the offset after Peek and the offset after reading it.
  std::string_view text() const { return text_; }
  std::size_t offset() const { return pos_; }
  // Whether a syntax error was met, and that error.
  bool failed() const { return !error_.empty(); }
  Error error() const { return Error(error_); }

  // Set by the caller to ask raw-keeping holders of records to keep their text too.
  bool keep_raw = false;

 private:
  struct Frame {
    bool is_object;
    bool has_items = false;
  };

  std::unexpected<Error> failure() const { return Fail(Error(error_)); }
  bool syntaxError(std::string_view what);
  void skipSpace();
  bool valueAhead();
  bool begin(char open);
  bool readKey(std::string_view& key);
  bool parseString(std::string& buffer, std::string_view& view);
  bool appendEscape(std::string& out);
  bool hex4(std::uint32_t& out);
  bool peekLowSurrogate(std::uint32_t& low) const;
  bool parseNumber(std::string_view& literal);
  bool literal(std::string_view word);
  void close(std::vector<JsonValue>& values, std::vector<JsonValue::Member>& members,
             std::size_t start, bool is_object);

  std::string_view text_;
  std::size_t pos_ = 0;
  bool sorted_;
  bool first_value_only_;
  bool replace_bad_unicode_;
  std::vector<Frame> frames_;
  // Decoded strings that could not be a view into the text.
  std::string scratch_;
  std::string key_scratch_;
  std::string error_;
};

}  // namespace orvctl::json
