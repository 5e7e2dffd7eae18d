#include "orvctl/yaml/yaml_value.h"

#include <cmath>

#include <fmt/core.h>

#include "orvctl/json/go_json.h"

namespace orvctl::yaml {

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

}  // namespace orvctl::yaml
