#include "orvctl/yaml/yaml_value.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "orvctl/base/utf8.h"
#include "orvctl/json/go_json.h"

namespace orvctl::yaml {

namespace {

template <class T>
std::string integerLiteral(T value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// `text` as it reads back from its JSON form: unchanged when it is valid UTF-8 (the input was
// checked, so only !!binary data can be anything else), else each invalid byte as U+FFFD.
std::string jsonString(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = base::ValidUtf8Length(text.substr(i));
    if (n == 0) break;
    i += n;
  }
  if (i == text.size()) return std::string(text);
  std::string out(text.substr(0, i));
  while (i < text.size()) {
    size_t n = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : base::ValidUtf8Length(text.substr(i));
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace

Status appendJSON(std::string& out, const Value& value) {
  switch (value.kind) {
    case Value::Kind::kNull:
      out += "null";
      break;
    case Value::Kind::kBool:
      out += value.boolean ? "true" : "false";
      break;
    case Value::Kind::kInt:
      out += fmt::format("{}", value.integer);
      break;
    case Value::Kind::kUint:
      out += fmt::format("{}", value.unsigned_integer);
      break;
    case Value::Kind::kFloat:
      if (std::isnan(value.number)) return Fail("json: unsupported value: NaN");
      if (std::isinf(value.number)) {
        return Fail(value.number > 0 ? "json: unsupported value: +Inf"
                                     : "json: unsupported value: -Inf");
      }
      out += json::FormatGoFloat(value.number);
      break;
    case Value::Kind::kString:
      json::AppendGoJsonString(out, value.text);
      break;
    case Value::Kind::kSequence: {
      out += '[';
      bool first = true;
      for (const Value& item : value.items) {
        if (!first) out += ',';
        first = false;
        if (auto ok = appendJSON(out, item); !ok) return ok;
      }
      out += ']';
      break;
    }
    case Value::Kind::kMapping: {
      out += '{';
      bool first = true;
      // std::map orders string_view keys bytewise (char_traits compares as unsigned char).
      for (const auto& [key, member] : *value.members) {
        if (!first) out += ',';
        first = false;
        json::AppendGoJsonString(out, key);
        out += ':';
        if (auto ok = appendJSON(out, member); !ok) return ok;
      }
      out += '}';
      break;
    }
    case Value::Kind::kGeneralMapping:
      return Fail("json: unsupported type: map[interface {}]interface {}");
  }
  return Ok();
}

Result<json::JsonValue> toJsonValue(const Value& value) {
  switch (value.kind) {
    case Value::Kind::kNull:
      return json::JsonValue();
    case Value::Kind::kBool:
      return json::JsonValue::Boolean(value.boolean);
    case Value::Kind::kInt:
      return json::JsonValue::NumberLiteral(integerLiteral(value.integer));
    case Value::Kind::kUint:
      return json::JsonValue::NumberLiteral(integerLiteral(value.unsigned_integer));
    case Value::Kind::kFloat:
      if (std::isnan(value.number)) return Fail("json: unsupported value: NaN");
      if (std::isinf(value.number)) {
        return Fail(value.number > 0 ? "json: unsupported value: +Inf"
                                     : "json: unsupported value: -Inf");
      }
      return json::JsonValue::NumberLiteral(json::FormatGoFloat(value.number));
    case Value::Kind::kString:
      return json::JsonValue::String(jsonString(value.text));
    case Value::Kind::kSequence: {
      json::JsonValue array = json::JsonValue::EmptyArray();
      auto& items = array.array();
      items.reserve(value.items.size());
      for (const Value& item : value.items) {
        auto converted = toJsonValue(item);
        if (!converted) return converted;
        items.push_back(std::move(*converted));
      }
      return array;
    }
    case Value::Kind::kMapping: {
      json::JsonValue object = json::JsonValue::EmptyObject(true);
      auto& members = object.object().members;
      members.reserve(value.members->size());
      bool renamed = false;
      for (const auto& [key, member] : *value.members) {
        auto converted = toJsonValue(member);
        if (!converted) return converted;
        std::string name = jsonString(key);
        renamed = renamed || name.size() != key.size();
        members.emplace_back(std::move(name), std::move(*converted));
      }
      // Keys that became equal are read back as one, the last value winning.
      if (renamed) json::SortMembers(members);
      return object;
    }
    case Value::Kind::kGeneralMapping:
      return Fail("json: unsupported type: map[interface {}]interface {}");
  }
  return json::JsonValue();
}

}  // namespace orvctl::yaml
