/*
 * Reads and writes JSON text and converts single values between Json and the program's types. Both
 * parse functions go through readJson, which limits nesting and turns the library's exceptions
 * into errors. The DecodeValue overloads check the JSON type before they assign, so a failed
 * decode leaves the target as it was. For most of them null also succeeds without touching the
 * target, while Bytes and Json record the null. The EncodeValue overloads go the other way.
 */
#include "orvctl/service/json.h"

#include <exception>
#include <limits>

#include <fmt/core.h>

#include "orvctl/base/base64.h"
#include "orvctl/service/json_codec.h"

namespace orvctl::service {

namespace {

// The message of an exception of the JSON reader, without its "[json.exception...] " tag.
std::string readerMessage(const std::exception& error) {
  // The view points into the exception's own text, so the result is copied out before returning.
  // For example, "[json.exception.parse_error.101] parse error" becomes "parse error"; a message
  // without the tag stays whole.
  std::string_view message = error.what();
  if (message.starts_with("[json.exception.")) {
    auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return std::string(message);
}

// Builds the value like the library's own reader, refusing containers nested deeper than
// kMaxJsonDepth: copying and destroying a value recurse once per level, so a hostile text nested
// a hundred thousand levels deep would otherwise exhaust the stack long after it was read.
class DepthLimitedReader : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;
  // The `true` lets the base class throw on malformed text, which readJson relies on for its
  // detailed messages.
  explicit DepthLimitedReader(Json& result) : Base(result, true) {}

  // The parser is a template over the handler's type, so these functions hide the base ones
  // without being virtual. When enter() refuses, the base call is skipped and the returned false
  // stops the parse before the container is built.
  bool start_object(std::size_t elements) { return enter() && Base::start_object(elements); }
  bool start_array(std::size_t elements) { return enter() && Base::start_array(elements); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  bool too_deep() const { return too_deep_; }

 private:
  // Objects and arrays share one count. Exactly kMaxJsonDepth open containers pass and the next
  // one is refused; siblings do not add up, because each end lowers the count again.
  bool enter() {
    if (++depth_ <= kMaxJsonDepth) return true;
    too_deep_ = true;
    return false;
  }
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

// The JSON reader reports malformed text by exception; this is the only place that calls it,
// and it turns that into an Error. `strict` insists on the end of the input after the value.
Result<Json> readJson(std::string_view text, bool strict) {
  try {
    Json value;
    DepthLimitedReader reader(value);
    bool done = Json::sax_parse(text.begin(), text.end(), &reader,
                                nlohmann::json::input_format_t::json, strict);
    // Tested before `done`, since a depth refusal also makes the parse return false and would
    // otherwise be reported as a plain syntax error.
    if (reader.too_deep()) {
      return Fail(fmt::format("JSON nesting exceeds {} levels", kMaxJsonDepth));
    }
    if (!done) return Fail("syntax error while parsing value");
    return value;
  } catch (const std::exception& e) {
    return Fail(readerMessage(e));
  }
}

}  // namespace

// Stops after the first value: "{} [[[" gives an empty object here, while ParseJsonDocument
// refuses it.
Result<Json> ParseJson(std::string_view text) { return readJson(text, false); }

Result<Json> ParseJsonDocument(std::string_view text) { return readJson(text, true); }

// Invalid UTF-8 in a string is written as the replacement character; the library's default would
// throw instead. A negative indent gives a single line.
std::string DumpJson(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Error TypeMismatch(std::string_view want, const Json& j) {
  return Error(std::string("type must be ") + std::string(want) + ", but is " + j.type_name());
}

Status DecodeValue(const Json& j, std::string& out) {
  if (j.is_null()) return Ok();
  if (!j.is_string()) return Fail(TypeMismatch("string", j));
  out = j.get_ref<const std::string&>();
  return Ok();
}

Status DecodeValue(const Json& j, bool& out) {
  if (j.is_null()) return Ok();
  if (!j.is_boolean()) return Fail(TypeMismatch("boolean", j));
  out = j.get_ref<const bool&>();
  return Ok();
}

// The library holds a parsed 5 as unsigned and -5 as signed. The unsigned test must come first,
// because is_number_integer() is true for both and the range check would be passed over.
// 9223372036854775807 fits; one more is refused.
Status DecodeValue(const Json& j, std::int64_t& out) {
  if (j.is_null()) return Ok();
  if (j.is_number_unsigned()) {
    auto value = j.get_ref<const std::uint64_t&>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Fail("number " + j.dump() + " does not fit a 64-bit integer");
    }
    out = static_cast<std::int64_t>(value);
    return Ok();
  }
  if (j.is_number_integer()) {
    out = j.get_ref<const std::int64_t&>();
    return Ok();
  }
  // The stored type decides, not the value, so 1.0 is refused although it is whole.
  if (j.is_number_float()) return Fail("number " + j.dump() + " is not an integer");
  return Fail(TypeMismatch("number", j));
}

Status DecodeValue(const Json& j, base::Ulid& out) {
  if (j.is_null()) return Ok();
  if (!j.is_string()) return Fail(TypeMismatch("string", j));
  auto parsed = base::ParseUlid(j.get_ref<const std::string&>());
  if (!parsed) return Fail(parsed.error().message());
  out = *parsed;
  return Ok();
}

Status DecodeValue(const Json& j, Time& out) {
  if (j.is_null()) return Ok();
  if (!j.is_string()) return Fail(TypeMismatch("string", j));
  auto parsed = ParseRFC3339(j.get_ref<const std::string&>());
  if (!parsed) return Fail(parsed.error().message());
  out = *parsed;
  return Ok();
}

// Null clears the target here, so a value left from before does not survive and absent bytes stay
// distinct from empty ones.
Status DecodeValue(const Json& j, Bytes& out) {
  if (j.is_null()) {
    out.value.reset();
    return Ok();
  }
  if (!j.is_string()) return Fail(TypeMismatch("string", j));
  auto decoded = base::DecodeBase64(j.get_ref<const std::string&>());
  if (!decoded) return Fail(decoded.error().message());
  out.value = std::move(*decoded);
  return Ok();
}

Status DecodeValue(const Json& j, Json& out) {
  out = j;
  return Ok();
}

Result<Json> EncodeValue(const std::string& value) { return Json(value); }
Result<Json> EncodeValue(bool value) { return Json(value); }
Result<Json> EncodeValue(std::int64_t value) { return Json(value); }
Result<Json> EncodeValue(const base::Ulid& value) { return Json(value.String()); }

// Formatting a time can fail, and that error is passed on in place of a value.
Result<Json> EncodeValue(const Time& value) {
  auto text = FormatRFC3339(value);
  if (!text) return Fail(text.error().message());
  return Json(*text);
}

// Absent bytes become null, which the decoder above turns back into absent.
Result<Json> EncodeValue(const Bytes& value) {
  if (!value.value) return Json(nullptr);
  return Json(base::EncodeBase64(*value.value));
}

// Copies the whole tree, recursing once per level; values that came from readJson are bounded by
// its depth limit.
Result<Json> EncodeValue(const Json& value) { return value; }

}  // namespace orvctl::service
