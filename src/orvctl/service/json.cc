#include "orvctl/service/json.h"

#include <exception>
#include <limits>
#include <sstream>

#include "orvctl/base/base64.h"
#include "orvctl/service/json_codec.h"

namespace orvctl::service {

namespace {

// The message of an exception of the JSON reader, without its "[json.exception...] " tag.
std::string readerMessage(const std::exception& error) {
  std::string_view message = error.what();
  if (message.starts_with("[json.exception.")) {
    auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return std::string(message);
}

}  // namespace

// The JSON reader reports malformed text by exception; these two are the only places that call
// it, and they turn that into an Error.
Result<Json> ParseJson(std::string_view text) {
  try {
    // Extraction from a stream reads one value and stops, unlike Json::parse, which insists on
    // the end of the input.
    std::istringstream in{std::string(text)};
    Json value;
    in >> value;
    return value;
  } catch (const std::exception& e) {
    return Fail(readerMessage(e));
  }
}

Result<Json> ParseJsonDocument(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const std::exception& e) {
    return Fail(readerMessage(e));
  }
}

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

Result<Json> EncodeValue(const Time& value) {
  auto text = FormatRFC3339(value);
  if (!text) return Fail(text.error().message());
  return Json(*text);
}

Result<Json> EncodeValue(const Bytes& value) {
  if (!value.value) return Json(nullptr);
  return Json(base::EncodeBase64(*value.value));
}

Result<Json> EncodeValue(const Json& value) { return value; }

}  // namespace orvctl::service
