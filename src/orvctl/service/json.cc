#include "orvctl/service/json.h"

#include <limits>
#include <sstream>

#include "orvctl/service/base64.h"

namespace orvctl::service {

namespace {

[[noreturn]] void typeMismatch(std::string_view want, const Json& j) {
  throw JsonError(std::string("type must be ") + std::string(want) + ", but is " + j.type_name());
}

}  // namespace

std::string JsonErrorMessage(const std::exception& error) {
  std::string_view message = error.what();
  if (message.starts_with("[json.exception.")) {
    auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return std::string(message);
}

Result<Json> ParseJson(std::string_view text) {
  try {
    // Extraction from a stream reads one value and stops, unlike Json::parse, which insists on
    // the end of the input.
    std::istringstream in{std::string(text)};
    Json value;
    in >> value;
    return value;
  } catch (const std::exception& e) {
    return Fail(JsonErrorMessage(e));
  }
}

Result<Json> ParseJsonDocument(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const std::exception& e) {
    return Fail(JsonErrorMessage(e));
  }
}

std::string DumpJson(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

void ExpectObject(const Json& j) {
  if (!j.is_object()) typeMismatch("object", j);
}

void DecodeValue(const Json& j, std::string& out) {
  if (j.is_null()) return;
  if (!j.is_string()) typeMismatch("string", j);
  out = j.get<std::string>();
}

void DecodeValue(const Json& j, bool& out) {
  if (j.is_null()) return;
  if (!j.is_boolean()) typeMismatch("boolean", j);
  out = j.get<bool>();
}

void DecodeValue(const Json& j, std::int64_t& out) {
  if (j.is_null()) return;
  if (j.is_number_unsigned()) {
    auto value = j.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw JsonError("number " + j.dump() + " does not fit a 64-bit integer");
    }
    out = static_cast<std::int64_t>(value);
    return;
  }
  if (j.is_number_integer()) {
    out = j.get<std::int64_t>();
    return;
  }
  if (j.is_number_float()) throw JsonError("number " + j.dump() + " is not an integer");
  typeMismatch("number", j);
}

void DecodeValue(const Json& j, base::Ulid& out) {
  if (j.is_null()) return;
  if (!j.is_string()) typeMismatch("string", j);
  auto parsed = base::ParseUlid(j.get_ref<const std::string&>());
  if (!parsed) throw JsonError(parsed.error().message());
  out = *parsed;
}

void DecodeValue(const Json& j, Time& out) {
  if (j.is_null()) return;
  if (!j.is_string()) typeMismatch("string", j);
  auto parsed = ParseRFC3339(j.get_ref<const std::string&>());
  if (!parsed) throw JsonError(parsed.error().message());
  out = *parsed;
}

void DecodeValue(const Json& j, Bytes& out) {
  if (j.is_null()) {
    out.value.reset();
    return;
  }
  if (!j.is_string()) typeMismatch("string", j);
  auto decoded = DecodeBase64(j.get_ref<const std::string&>());
  if (!decoded) throw JsonError(decoded.error().message());
  out.value = std::move(*decoded);
}

void DecodeValue(const Json& j, Json& out) { out = j; }

Json EncodeValue(const std::string& value) { return Json(value); }
Json EncodeValue(bool value) { return Json(value); }
Json EncodeValue(std::int64_t value) { return Json(value); }
Json EncodeValue(const base::Ulid& value) { return Json(value.String()); }

Json EncodeValue(const Time& value) {
  auto text = FormatRFC3339(value);
  if (!text) throw JsonError(text.error().message());
  return Json(*text);
}

Json EncodeValue(const Bytes& value) {
  if (!value.value) return Json(nullptr);
  return Json(EncodeBase64(*value.value));
}

Json EncodeValue(const Json& value) { return value; }

}  // namespace orvctl::service
