#pragma once

// The compiled form of a schema, shared by the compiler (schema_pool.cc) and the evaluation
// (validator.cc). Not for use outside this folder.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvctl/json/json_number.h"
#include "orvctl/json/json_value.h"
#include "orvctl/jsonschema/format.h"
#include "orvctl/jsonschema/regex.h"

namespace orvctl::jsonschema {

struct SchemaNode;

// Bits of the "type" keyword.
enum TypeBits : std::uint8_t {
  kTypeNull = 1 << 0,
  kTypeBoolean = 1 << 1,
  kTypeObject = 1 << 2,
  kTypeArray = 1 << 3,
  kTypeNumber = 1 << 4,
  kTypeString = 1 << 5,
  kTypeInteger = 1 << 6,
};

// A numeric keyword value, exact, with its text as messages print it.
struct NumberBound {
  json::Decimal value;
  std::string text;
};

// additionalItems / additionalProperties.
enum class Extra { kAllowed, kForbidden, kSchema };

struct PropertyRule {
  std::string name;
  const SchemaNode* schema = nullptr;
};

struct PatternRule {
  std::shared_ptr<const Regex> regex;
  const SchemaNode* schema = nullptr;
};

// One member of "dependencies": either a list of names or a schema.
struct DependencyRule {
  std::string key;
  std::vector<std::string> names;
  const SchemaNode* schema = nullptr;
};

// Keyword groups; a node holds only the groups its schema uses, which keeps the compiled set
// small (start-up touches every node once).
struct Combinations {
  std::vector<const SchemaNode*> any_of;
  std::vector<const SchemaNode*> one_of;
  std::vector<const SchemaNode*> all_of;
  const SchemaNode* not_schema = nullptr;
  std::vector<DependencyRule> dependencies;  // sorted by key
  const SchemaNode* if_schema = nullptr;
  const SchemaNode* then_schema = nullptr;
  const SchemaNode* else_schema = nullptr;
};

struct NumberRules {
  std::optional<NumberBound> multiple_of;
  std::optional<NumberBound> maximum;
  std::optional<NumberBound> exclusive_maximum;
  std::optional<NumberBound> minimum;
  std::optional<NumberBound> exclusive_minimum;
};

struct StringRules {
  std::optional<std::int64_t> min_length;
  std::optional<std::int64_t> max_length;
  std::shared_ptr<const Regex> pattern;
};

struct FormatRule {
  std::string name;
  FormatCheck check = nullptr;  // null for formats we do not check
};

struct ArrayRules {
  bool items_tuple = false;              // "items" is an array of schemas
  std::vector<const SchemaNode*> items;  // one schema, or the tuple
  Extra additional_items = Extra::kAllowed;
  const SchemaNode* additional_items_schema = nullptr;
  std::optional<std::int64_t> min_items;
  std::optional<std::int64_t> max_items;
  bool unique_items = false;
  const SchemaNode* contains = nullptr;
};

struct ObjectRules {
  std::optional<std::int64_t> min_properties;
  std::optional<std::int64_t> max_properties;
  std::vector<std::string> required;
  std::vector<PropertyRule> properties;     // schema order: the order of recursion
  std::vector<std::string> property_names;  // the same names, sorted, for lookups
  std::vector<PatternRule> pattern_properties;
  Extra additional_properties = Extra::kAllowed;
  const SchemaNode* additional_properties_schema = nullptr;
  const SchemaNode* property_name_schema = nullptr;
};

struct ValueRules {
  std::optional<std::string> const_value;  // canonical JSON
  std::vector<std::string> enum_values;    // canonical JSON; empty: no enum
  std::string enum_text;                   // enum_values joined by ", "
};

struct SchemaNode {
  // A boolean schema (true or false); nothing else below is set then.
  std::optional<bool> boolean;
  std::uint8_t types = 0;  // 0: untyped
  // "$ref": the node stands for its target and nothing else here applies.
  const SchemaNode* ref = nullptr;
  std::string expected;  // the "type" value as messages print it: "string", "[string,null]"

  std::unique_ptr<Combinations> combinations;
  std::unique_ptr<NumberRules> number;
  std::unique_ptr<StringRules> string;
  std::unique_ptr<FormatRule> format;
  std::unique_ptr<ArrayRules> array;
  std::unique_ptr<ObjectRules> object;
  std::unique_ptr<ValueRules> value;
};

// A registered document and where the schema at some place of it is found.
struct SchemaLocation {
  const json::JsonValue* value = nullptr;
  std::string base;  // base URI in effect at that place, before its own "$id"
};

struct SchemaPoolData {
  std::deque<json::JsonValue> documents;  // deque: locations point into it
  std::unordered_map<std::string, SchemaLocation> index;
  std::deque<SchemaNode> nodes;
  std::unordered_map<const json::JsonValue*, SchemaNode*> compiled;
  // Each distinct expression is compiled once, however many schemas use it.
  std::unordered_map<std::string, std::shared_ptr<const Regex>> regexes;
};

}  // namespace orvctl::jsonschema
