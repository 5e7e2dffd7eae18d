/*
 * Turns single JSON values into C++ values and back, for text, booleans, 64-bit integers, ids,
 * times and bytes. Decoding has two routes that give the same results: one consumes a parsed tree,
 * the other pulls values straight from the text through a reader, where SettleUnless first deals
 * with nulls and wrong types. The templates of json_codec.h call these overloads for the fields of
 * a record and the elements of a list or map. Failures travel back as returned values.
 */
#include "orvctl/api/json.h"

#include <charconv>

#include <fmt/core.h>

#include "orvctl/api/json_codec.h"
#include "orvctl/base/base64.h"
#include "orvctl/json/go_json.h"

namespace orvctl::api {

Result<Json> ParseJson(std::string_view text) { return json::ParseJson(text, kAnswerReading); }

Result<Json> ParseJsonDocument(std::string_view text) {
  return json::ParseJson(text, json::ReadOptions{.replace_bad_unicode = true});
}

std::string DumpJson(const Json& value, int indent) { return json::WriteGoJson(value, indent); }

// Goes through a parsed tree, so the white space of `raw` is lost while member order and number
// literals stay.
Result<std::string> KeptDocument(std::string_view raw) {
  auto parsed = ParseJson(raw);
  if (!parsed) return Fail(parsed.error());
  return DumpJson(*parsed, 2) + "\n";
}

Error TypeMismatch(std::string_view want, const Json& j) { return TypeMismatch(want, j.type()); }

Error TypeMismatch(std::string_view want, json::JsonType actual) {
  return Error(fmt::format("type must be {}, but is {}", want, json::TypeName(actual)));
}

// `actual` has to be peeked before the call, since the skip moves the reader past the value. A
// failing skip wins over the mismatch, so malformed text is reported as such.
Status SkipMismatch(json::PullReader& r, std::string_view want, json::JsonType actual) {
  if (auto skipped = r.Skip(); !skipped) return skipped;
  return Fail(TypeMismatch(want, actual));
}

// An empty result is not a success: it tells the caller that the value is still unread. With
// `want` kString, a text ahead gives nullopt, a null is consumed and gives Ok, and a 5 is skipped
// and fails with "type must be string, but is number".
std::optional<Status> SettleUnless(json::PullReader& r, json::JsonType want) {
  auto type = r.Peek();
  if (!type) return Fail(type.error());
  if (*type == want) return std::nullopt;
  if (*type == json::JsonType::kNull) return r.ReadNull();
  return SkipMismatch(r, json::TypeName(want), *type);
}

Status DecodeValue(Json& j, std::string& out) {
  if (j.is_null()) return Ok();
  if (!j.is_string()) return Fail(TypeMismatch("string", j));
  out = std::move(j.string());
  return Ok();
}

Status DecodeValue(Json& j, bool& out) {
  if (j.is_null()) return Ok();
  if (!j.is_boolean()) return Fail(TypeMismatch("boolean", j));
  out = j.boolean();
  return Ok();
}

namespace {

// The search for a point or exponent must come first: from_chars stops at the first character it
// cannot use, so 1.5 and 1e3 would both pass as 1. As a result 1.0 is refused too. A literal such
// as 9223372036854775808, one above the maximum, fails and leaves `out` unchanged.
Status integerOf(std::string_view literal, std::int64_t& out) {
  if (literal.find_first_of(".eE") != std::string_view::npos) {
    return Fail(fmt::format("number {} is not an integer", literal));
  }
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
  if (ec != std::errc()) {
    return Fail(fmt::format("number {} does not fit a 64-bit integer", literal));
  }
  return Ok();
}

}  // namespace

Status DecodeValue(Json& j, std::int64_t& out) {
  if (j.is_null()) return Ok();
  if (!j.is_number()) return Fail(TypeMismatch("number", j));
  return integerOf(j.number(), out);
}

// `out` is assigned only after the parse succeeds, so a bad id leaves the earlier one in place.
Status DecodeValue(Json& j, base::Ulid& out) {
  if (j.is_null()) return Ok();
  if (!j.is_string()) return Fail(TypeMismatch("string", j));
  auto parsed = base::ParseUlid(j.string());
  if (!parsed) return Fail(parsed.error().message());
  out = *parsed;
  return Ok();
}

Status DecodeValue(Json& j, Time& out) {
  if (j.is_null()) return Ok();
  if (!j.is_string()) return Fail(TypeMismatch("string", j));
  auto parsed = ParseRFC3339(j.string());
  if (!parsed) return Fail(parsed.error().message());
  out = *parsed;
  return Ok();
}

// Unlike the decoders above, a null here clears `out`, because absence is a value that Bytes can
// hold.
Status DecodeValue(Json& j, Bytes& out) {
  if (j.is_null()) {
    out.value.reset();
    return Ok();
  }
  if (!j.is_string()) return Fail(TypeMismatch("string", j));
  auto decoded = base::DecodeBase64(j.string());
  if (!decoded) return Fail(decoded.error().message());
  out.value = std::move(*decoded);
  return Ok();
}

// Takes a value of any type; a null is stored as a null and replaces what `out` held.
Status DecodeValue(Json& j, Json& out) {
  out = std::move(j);
  return Ok();
}

// The same, from the reader: the kind ahead decides, as the parsed value's type does above.

Status DecodeValue(json::PullReader& r, std::string& out) {
  if (auto settled = SettleUnless(r, json::JsonType::kString)) return *settled;
  auto text = r.ReadString();
  if (!text) return Fail(text.error());
  out.assign(*text);
  return Ok();
}

Status DecodeValue(json::PullReader& r, bool& out) {
  if (auto settled = SettleUnless(r, json::JsonType::kBoolean)) return *settled;
  auto value = r.ReadBoolean();
  if (!value) return Fail(value.error());
  out = *value;
  return Ok();
}

Status DecodeValue(json::PullReader& r, std::int64_t& out) {
  if (auto settled = SettleUnless(r, json::JsonType::kNumber)) return *settled;
  auto literal = r.ReadNumber();
  if (!literal) return Fail(literal.error());
  return integerOf(*literal, out);
}

Status DecodeValue(json::PullReader& r, base::Ulid& out) {
  if (auto settled = SettleUnless(r, json::JsonType::kString)) return *settled;
  auto text = r.ReadString();
  if (!text) return Fail(text.error());
  auto parsed = base::ParseUlid(*text);
  if (!parsed) return Fail(parsed.error().message());
  out = *parsed;
  return Ok();
}

Status DecodeValue(json::PullReader& r, Time& out) {
  if (auto settled = SettleUnless(r, json::JsonType::kString)) return *settled;
  auto text = r.ReadString();
  if (!text) return Fail(text.error());
  auto parsed = ParseRFC3339(*text);
  if (!parsed) return Fail(parsed.error().message());
  out = *parsed;
  return Ok();
}

// Peeks for itself instead of calling SettleUnless, which would consume a null without clearing
// `out`.
Status DecodeValue(json::PullReader& r, Bytes& out) {
  auto type = r.Peek();
  if (!type) return Fail(type.error());
  if (*type == json::JsonType::kNull) {
    out.value.reset();
    return r.ReadNull();
  }
  if (*type != json::JsonType::kString) return SkipMismatch(r, "string", *type);
  auto text = r.ReadString();
  if (!text) return Fail(text.error());
  auto decoded = base::DecodeBase64(*text);
  if (!decoded) return Fail(decoded.error().message());
  out.value = std::move(*decoded);
  return Ok();
}

// The one reader overload here that builds a tree, and only for the value ahead.
Status DecodeValue(json::PullReader& r, Json& out) {
  auto value = r.ReadValue();
  if (!value) return Fail(value.error());
  out = std::move(*value);
  return Ok();
}

Result<Json> EncodeValue(const std::string& value) { return Json::String(value); }
Result<Json> EncodeValue(bool value) { return Json::Boolean(value); }
// Written from decimal digits, never through a floating-point number, so 9007199254740993 keeps
// its last digit.
Result<Json> EncodeValue(std::int64_t value) { return Json::NumberLiteral(std::to_string(value)); }
Result<Json> EncodeValue(const base::Ulid& value) { return Json::String(value.String()); }

Result<Json> EncodeValue(const Time& value) {
  auto text = FormatRFC3339(value);
  if (!text) return Fail(text.error().message());
  return Json::String(std::move(*text));
}

// Absent bytes become null, while present but empty bytes become an empty string, so the two stay
// distinct when written.
Result<Json> EncodeValue(const Bytes& value) {
  if (!value.value) return Json();
  return Json::String(base::EncodeBase64(*value.value));
}

Result<Json> EncodeValue(const Json& value) { return value; }

}  // namespace orvctl::api
