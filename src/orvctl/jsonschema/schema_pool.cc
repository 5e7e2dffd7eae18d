// SchemaPool: registration of schema documents and their compilation into SchemaNodes.

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "orvctl/json/canonical_json.h"
#include "orvctl/json/go_json.h"
#include "orvctl/jsonschema/schema_node.h"
#include "orvctl/jsonschema/uri.h"
#include "orvctl/jsonschema/validator.h"

namespace orvctl::jsonschema {

namespace {

// Keywords whose value is one schema, a map of schemas, or an array of schemas; the places
// where "$id" can appear.
constexpr std::array<std::string_view, 10> kSchemaKeywords = {"additionalItems",
                                                              "additionalProperties",
                                                              "contains",
                                                              "propertyNames",
                                                              "not",
                                                              "if",
                                                              "then",
                                                              "else",
                                                              "items",
                                                              "dependencies"};
constexpr std::array<std::string_view, 3> kSchemaMapKeywords = {"properties", "patternProperties",
                                                                "definitions"};
constexpr std::array<std::string_view, 3> kSchemaArrayKeywords = {"allOf", "anyOf", "oneOf"};

Status Register(SchemaPoolData& data, std::string key, SchemaLocation location) {
  auto [it, inserted] = data.index.try_emplace(std::move(key), location);
  if (!inserted && it->second.value != location.value) {
    return Fail(fmt::format("schema {} is defined twice", it->first));
  }
  return Ok();
}

// Indexes the "$id"s of `value` and of the schemas below it.
Status IndexIds(SchemaPoolData& data, const json::JsonValue& value, std::string_view base) {
  if (!value.is_object() || value.Find("$ref") != nullptr) return Ok();
  std::string own_base;
  if (const auto* id = value.Find("$id"); id != nullptr && id->is_string()) {
    std::string resolved = ResolveReference(base, id->string());
    std::string_view fragment = Fragment(resolved);
    std::string document(WithoutFragment(resolved));
    if (fragment.empty()) {
      if (auto s = Register(data, document, {&value, std::string(base)}); !s) return s;
      own_base = std::move(document);
      base = own_base;
    } else if (fragment[0] != '/') {
      if (auto s = Register(data, resolved, {&value, std::string(base)}); !s) return s;
    }
  }
  auto contains = [](const auto& list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
  };
  // One pass over the members: schemas sit below a few keywords only.
  for (const auto& [key, child] : value.members()) {
    if (contains(kSchemaKeywords, key)) {
      if (child.is_array() && key == "items") {
        for (const auto& item : child.array()) {
          if (auto s = IndexIds(data, item, base); !s) return s;
        }
      } else if (child.is_object() && key == "dependencies") {
        for (const auto& [name, dependency] : child.members()) {
          if (auto s = IndexIds(data, dependency, base); !s) return s;
        }
      } else if (auto s = IndexIds(data, child, base); !s) {
        return s;
      }
    } else if (contains(kSchemaMapKeywords, key) && child.is_object()) {
      for (const auto& [name, member] : child.members()) {
        if (auto s = IndexIds(data, member, base); !s) return s;
      }
    } else if (contains(kSchemaArrayKeywords, key) && child.is_array()) {
      for (const auto& item : child.array()) {
        if (auto s = IndexIds(data, item, base); !s) return s;
      }
    }
  }
  return Ok();
}

// Keyword groups present in a schema object, found in one pass over its members.
enum KeywordGroup : unsigned {
  kCombinationKeywords = 1 << 0,
  kNumberKeywords = 1 << 1,
  kStringKeywords = 1 << 2,
  kArrayKeywords = 1 << 3,
  kObjectKeywords = 1 << 4,
  kValueKeywords = 1 << 5,
};

unsigned GroupsOf(const json::JsonValue& schema) {
  struct Entry {
    std::string_view keyword;
    unsigned group;
  };
  static constexpr Entry kGroups[] = {
      {"anyOf", kCombinationKeywords},
      {"oneOf", kCombinationKeywords},
      {"allOf", kCombinationKeywords},
      {"not", kCombinationKeywords},
      {"if", kCombinationKeywords},
      {"then", kCombinationKeywords},
      {"else", kCombinationKeywords},
      {"dependencies", kCombinationKeywords},
      {"multipleOf", kNumberKeywords},
      {"maximum", kNumberKeywords},
      {"exclusiveMaximum", kNumberKeywords},
      {"minimum", kNumberKeywords},
      {"exclusiveMinimum", kNumberKeywords},
      {"minLength", kStringKeywords},
      {"maxLength", kStringKeywords},
      {"pattern", kStringKeywords},
      {"items", kArrayKeywords},
      {"additionalItems", kArrayKeywords},
      {"minItems", kArrayKeywords},
      {"maxItems", kArrayKeywords},
      {"uniqueItems", kArrayKeywords},
      {"contains", kArrayKeywords},
      {"minProperties", kObjectKeywords},
      {"maxProperties", kObjectKeywords},
      {"required", kObjectKeywords},
      {"properties", kObjectKeywords},
      {"patternProperties", kObjectKeywords},
      {"additionalProperties", kObjectKeywords},
      {"propertyNames", kObjectKeywords},
      {"const", kValueKeywords},
      {"enum", kValueKeywords},
  };
  unsigned groups = 0;
  for (const auto& [key, value] : schema.members()) {
    for (const auto& entry : kGroups) {
      if (entry.keyword.size() == key.size() && entry.keyword == key) {
        groups |= entry.group;
        break;
      }
    }
  }
  return groups;
}

std::optional<std::uint8_t> TypeBit(std::string_view name) {
  if (name == "null") return kTypeNull;
  if (name == "boolean") return kTypeBoolean;
  if (name == "object") return kTypeObject;
  if (name == "array") return kTypeArray;
  if (name == "number") return kTypeNumber;
  if (name == "string") return kTypeString;
  if (name == "integer") return kTypeInteger;
  return std::nullopt;
}

// Where in a schema document the compiler is: a chain of steps on the stack, turned into text
// ("/schema.json/properties/name") only when a message needs it.
struct Where {
  const Where* parent;
  std::string_view step;
  std::string_view key = {};
  std::optional<std::size_t> index = std::nullopt;
};

std::string Describe(const Where* where) {
  std::vector<const Where*> chain;
  for (; where != nullptr; where = where->parent) chain.push_back(where);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += '/';
    out += (*it)->step;
    if (!(*it)->key.empty()) {
      out += '/';
      out += (*it)->key;
    }
    if ((*it)->index) out += fmt::format("/{}", *(*it)->index);
  }
  return out;
}

class Compiler {
 public:
  explicit Compiler(SchemaPoolData& data) : data_(data) {}

  Result<const SchemaNode*> CompileReference(std::string_view uri) {
    auto location = Resolve(uri);
    if (!location) return Fail(location.error());
    Where where{nullptr, uri};
    return CompileAt(*location->value, location->base, where);
  }

 private:
  // The schema that an absolute reference names.
  Result<SchemaLocation> Resolve(std::string_view uri) {
    std::string document(WithoutFragment(uri));
    auto fragment = PercentDecode(Fragment(uri));
    if (!fragment) return Fail(fmt::format("invalid reference {}", uri));
    if (!fragment->empty() && (*fragment)[0] != '/') {
      auto it = data_.index.find(document + "#" + *fragment);
      if (it == data_.index.end()) return Fail(fmt::format("reference {} not found", uri));
      return it->second;
    }
    auto it = data_.index.find(document);
    if (it == data_.index.end()) {
      return Fail(fmt::format("reference {} not found: no schema {} is registered", uri,
                              document.empty() ? "\"\"" : document));
    }
    auto tokens = SplitJsonPointer(*fragment);
    if (!tokens) return Fail(fmt::format("invalid reference {}", uri));
    const json::JsonValue* at = it->second.value;
    std::string base = it->second.base;
    for (const auto& token : *tokens) {
      const json::JsonValue* next = nullptr;
      if (at->is_object()) {
        const json::JsonValue* id = at->Find("$id");
        if (id != nullptr && id->is_string() && at->Find("$ref") == nullptr) {
          base = std::string(WithoutFragment(ResolveReference(base, id->string())));
        }
        next = at->Find(token);
      } else if (at->is_array()) {
        std::size_t index = 0;
        bool digits = !token.empty() && (token == "0" || token[0] != '0');
        for (char c : token) {
          digits = digits && c >= '0' && c <= '9' && index < at->array().size();
          if (digits) index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        if (digits && index < at->array().size()) next = &at->array()[index];
      }
      if (next == nullptr) return Fail(fmt::format("reference {} points to nothing", uri));
      at = next;
    }
    return SchemaLocation{at, std::move(base)};
  }

  Result<const SchemaNode*> CompileAt(const json::JsonValue& value, std::string_view base,
                                      const Where& where) {
    if (auto it = data_.compiled.find(&value); it != data_.compiled.end()) return it->second;
    SchemaNode& node = data_.nodes.emplace_back();
    // Registered before the keywords are read, so that recursive references find it.
    data_.compiled.emplace(&value, &node);
    added_.push_back(&value);
    if (value.is_boolean()) {
      node.boolean = value.boolean();
      return &node;
    }
    if (!value.is_object()) return Invalid(where, "a schema must be an object or a boolean");

    // Every other keyword beside "$ref" is ignored, "$id" included.
    if (const json::JsonValue* ref = value.Find("$ref"); ref != nullptr) {
      if (!ref->is_string()) return Invalid(where, "$ref must be a string");
      std::string target = ResolveReference(base, ref->string());
      auto location = Resolve(target);
      if (!location) return Invalid(where, location.error().message());
      Where target_where{nullptr, target};
      auto resolved = CompileAt(*location->value, location->base, target_where);
      if (!resolved) return resolved;
      node.ref = *resolved;
      return &node;
    }
    std::string own_base;
    if (const json::JsonValue* id = value.Find("$id"); id != nullptr) {
      if (!id->is_string()) return Invalid(where, "$id must be a string");
      own_base = std::string(WithoutFragment(ResolveReference(base, id->string())));
      base = own_base;
    }
    if (auto s = CompileKeywords(node, value, base, where); !s) return Fail(s.error());
    return &node;
  }

  static std::unexpected<Error> Invalid(const Where& where, std::string_view what) {
    return Fail(fmt::format("invalid schema at {}: {}", Describe(&where), what));
  }

  // One expression object per distinct source text.
  Result<std::shared_ptr<const Regex>> SharedRegex(std::string_view pattern) {
    auto it = data_.regexes.find(std::string(pattern));
    if (it != data_.regexes.end()) return it->second;
    auto compiled = Regex::Compile(pattern);
    if (!compiled) return Fail(compiled.error());
    auto shared = std::make_shared<const Regex>(std::move(*compiled));
    data_.regexes.emplace(std::string(pattern), shared);
    return shared;
  }

  Status CompileKeywords(SchemaNode& node, const json::JsonValue& schema, std::string_view base,
                         const Where& where) {
    auto sub = [&](const json::JsonValue& value, const Where& step) {
      return CompileAt(value, base, step);
    };
    auto sub_list = [&](std::string_view keyword, std::vector<const SchemaNode*>& out) -> Status {
      const json::JsonValue* list = schema.Find(keyword);
      if (list == nullptr) return Ok();
      if (!list->is_array()) return Invalid(where, fmt::format("{} must be an array", keyword));
      for (std::size_t i = 0; i < list->array().size(); ++i) {
        auto child = sub(list->array()[i], Where{&where, keyword, {}, i});
        if (!child) return Fail(child.error());
        out.push_back(*child);
      }
      return Ok();
    };
    auto sub_one = [&](std::string_view keyword, const SchemaNode*& out) -> Status {
      const json::JsonValue* value = schema.Find(keyword);
      if (value == nullptr) return Ok();
      auto child = sub(*value, Where{&where, keyword});
      if (!child) return Fail(child.error());
      out = *child;
      return Ok();
    };
    auto count = [&](std::string_view keyword, std::optional<std::int64_t>& out) -> Status {
      const json::JsonValue* value = schema.Find(keyword);
      if (value == nullptr) return Ok();
      std::optional<json::Decimal> number;
      if (value->is_number()) number = json::Decimal::Parse(value->number());
      std::optional<std::int64_t> n = number ? number->ToInt64() : std::nullopt;
      if (!n || *n < 0) {
        return Invalid(where, fmt::format("{} must be a non-negative integer", keyword));
      }
      out = n;
      return Ok();
    };
    auto bound = [&](std::string_view keyword, std::optional<NumberBound>& out) -> Status {
      const json::JsonValue* value = schema.Find(keyword);
      if (value == nullptr) return Ok();
      std::optional<json::Decimal> number;
      if (value->is_number()) number = json::Decimal::Parse(value->number());
      if (!number) return Invalid(where, fmt::format("{} must be a number", keyword));
      out = NumberBound{*number, number->Format()};
      return Ok();
    };
    auto extra = [&](std::string_view keyword, Extra& kind, const SchemaNode*& out) -> Status {
      const json::JsonValue* value = schema.Find(keyword);
      if (value == nullptr) return Ok();
      if (value->is_boolean()) {
        kind = value->boolean() ? Extra::kAllowed : Extra::kForbidden;
        return Ok();
      }
      auto child = sub(*value, Where{&where, keyword});
      if (!child) return Fail(child.error());
      kind = Extra::kSchema;
      out = *child;
      return Ok();
    };
    auto regex = [&](std::string_view keyword,
                     std::string_view pattern) -> Result<std::shared_ptr<const Regex>> {
      auto compiled = SharedRegex(pattern);
      if (!compiled) {
        return Invalid(where, fmt::format("{} {} is not a valid regular expression: {}", keyword,
                                          json::GoJsonQuote(pattern), compiled.error().message()));
      }
      return compiled;
    };

    // type
    if (const json::JsonValue* type = schema.Find("type"); type != nullptr) {
      std::vector<std::string_view> names;
      if (type->is_string()) {
        names.push_back(type->string());
      } else if (type->is_array()) {
        for (const auto& name : type->array()) {
          if (!name.is_string()) return Invalid(where, "type must be a string or strings");
          names.push_back(name.string());
        }
      } else {
        return Invalid(where, "type must be a string or an array of strings");
      }
      for (auto name : names) {
        auto bit = TypeBit(name);
        if (!bit) return Invalid(where, fmt::format("unknown type {}", json::GoJsonQuote(name)));
        node.types |= *bit;
      }
      if (names.size() == 1) {
        node.expected = names[0];
      } else {
        node.expected = "[";
        for (std::size_t i = 0; i < names.size(); ++i) {
          if (i > 0) node.expected += ',';
          node.expected += names[i];
        }
        node.expected += ']';
      }
    }

    const unsigned groups = GroupsOf(schema);

    // combinations and conditions
    if (groups & kCombinationKeywords) {
      auto& c = *(node.combinations = std::make_unique<Combinations>());
      if (auto s = sub_list("anyOf", c.any_of); !s) return s;
      if (auto s = sub_list("oneOf", c.one_of); !s) return s;
      if (auto s = sub_list("allOf", c.all_of); !s) return s;
      if (auto s = sub_one("not", c.not_schema); !s) return s;
      if (auto s = sub_one("if", c.if_schema); !s) return s;
      if (auto s = sub_one("then", c.then_schema); !s) return s;
      if (auto s = sub_one("else", c.else_schema); !s) return s;
      if (const json::JsonValue* deps = schema.Find("dependencies"); deps != nullptr) {
        if (!deps->is_object()) return Invalid(where, "dependencies must be an object");
        for (const auto& [key, dependency] : deps->members()) {
          DependencyRule rule{key, {}, nullptr};
          if (dependency.is_array()) {
            for (const auto& name : dependency.array()) {
              if (!name.is_string()) {
                return Invalid(where, "dependencies must list names as strings");
              }
              rule.names.push_back(name.string());
            }
          } else {
            auto child = sub(dependency, Where{&where, "dependencies", key});
            if (!child) return Fail(child.error());
            rule.schema = *child;
          }
          std::erase_if(c.dependencies, [&](const auto& d) { return d.key == key; });
          c.dependencies.push_back(std::move(rule));
        }
        std::sort(c.dependencies.begin(), c.dependencies.end(),
                  [](const auto& a, const auto& b) { return a.key < b.key; });
      }
    }

    // numbers
    if (groups & kNumberKeywords) {
      auto& n = *(node.number = std::make_unique<NumberRules>());
      if (auto s = bound("multipleOf", n.multiple_of); !s) return s;
      if (n.multiple_of && (n.multiple_of->value.is_zero() || n.multiple_of->value.is_negative())) {
        return Invalid(where, "multipleOf must be greater than 0");
      }
      if (auto s = bound("maximum", n.maximum); !s) return s;
      if (auto s = bound("exclusiveMaximum", n.exclusive_maximum); !s) return s;
      if (auto s = bound("minimum", n.minimum); !s) return s;
      if (auto s = bound("exclusiveMinimum", n.exclusive_minimum); !s) return s;
    }

    // strings
    if (groups & kStringKeywords) {
      auto& t = *(node.string = std::make_unique<StringRules>());
      if (auto s = count("minLength", t.min_length); !s) return s;
      if (auto s = count("maxLength", t.max_length); !s) return s;
      if (const json::JsonValue* pattern = schema.Find("pattern"); pattern != nullptr) {
        if (!pattern->is_string()) return Invalid(where, "pattern must be a string");
        auto compiled = regex("pattern", pattern->string());
        if (!compiled) return Fail(compiled.error());
        t.pattern = std::move(*compiled);
      }
    }
    if (const json::JsonValue* format = schema.Find("format"); format != nullptr) {
      if (!format->is_string()) return Invalid(where, "format must be a string");
      FormatCheck check = FindFormatCheck(format->string());
      // A first call compiles the expression a check may use, so that no validation has to.
      if (check != nullptr) check("");
      node.format = std::make_unique<FormatRule>(FormatRule{format->string(), check});
    }

    // arrays
    if (groups & kArrayKeywords) {
      auto& a = *(node.array = std::make_unique<ArrayRules>());
      if (const json::JsonValue* items = schema.Find("items"); items != nullptr) {
        if (items->is_array()) {
          a.items_tuple = true;
          if (auto s = sub_list("items", a.items); !s) return s;
        } else {
          auto child = sub(*items, Where{&where, "items"});
          if (!child) return Fail(child.error());
          a.items.push_back(*child);
        }
      }
      if (auto s = extra("additionalItems", a.additional_items, a.additional_items_schema); !s) {
        return s;
      }
      if (auto s = count("minItems", a.min_items); !s) return s;
      if (auto s = count("maxItems", a.max_items); !s) return s;
      if (const json::JsonValue* unique = schema.Find("uniqueItems"); unique != nullptr) {
        if (!unique->is_boolean()) return Invalid(where, "uniqueItems must be a boolean");
        a.unique_items = unique->boolean();
      }
      if (auto s = sub_one("contains", a.contains); !s) return s;
    }

    // objects
    if (groups & kObjectKeywords) {
      auto& o = *(node.object = std::make_unique<ObjectRules>());
      if (auto s = count("minProperties", o.min_properties); !s) return s;
      if (auto s = count("maxProperties", o.max_properties); !s) return s;
      if (const json::JsonValue* required = schema.Find("required"); required != nullptr) {
        if (!required->is_array()) return Invalid(where, "required must be an array of strings");
        for (const auto& name : required->array()) {
          if (!name.is_string()) return Invalid(where, "required must be an array of strings");
          o.required.push_back(name.string());
        }
      }
      if (const json::JsonValue* properties = schema.Find("properties"); properties != nullptr) {
        if (!properties->is_object()) return Invalid(where, "properties must be an object");
        for (const auto& [name, value] : properties->members()) {
          auto child = sub(value, Where{&where, "properties", name});
          if (!child) return Fail(child.error());
          auto same = std::find_if(o.properties.begin(), o.properties.end(),
                                   [&](const auto& p) { return p.name == name; });
          if (same != o.properties.end()) {
            same->schema = *child;
          } else {
            o.properties.push_back({name, *child});
            o.property_names.push_back(name);
          }
        }
        std::sort(o.property_names.begin(), o.property_names.end());
      }
      if (const json::JsonValue* patterns = schema.Find("patternProperties"); patterns != nullptr) {
        if (!patterns->is_object()) return Invalid(where, "patternProperties must be an object");
        for (const auto& [pattern, value] : patterns->members()) {
          auto compiled = regex("patternProperties", pattern);
          if (!compiled) return Fail(compiled.error());
          auto child = sub(value, Where{&where, "patternProperties", pattern});
          if (!child) return Fail(child.error());
          o.pattern_properties.push_back({std::move(*compiled), *child});
        }
      }
      if (auto s = extra("additionalProperties", o.additional_properties,
                         o.additional_properties_schema);
          !s) {
        return s;
      }
      if (auto s = sub_one("propertyNames", o.property_name_schema); !s) return s;
    }

    // any type
    if (groups & kValueKeywords) {
      auto& v = *(node.value = std::make_unique<ValueRules>());
      if (const json::JsonValue* value = schema.Find("const"); value != nullptr) {
        v.const_value = json::CanonicalJson(*value);
      }
      if (const json::JsonValue* values = schema.Find("enum"); values != nullptr) {
        if (!values->is_array()) return Invalid(where, "enum must be an array");
        for (const auto& value : values->array()) {
          v.enum_values.push_back(json::CanonicalJson(value));
          if (!v.enum_text.empty()) v.enum_text += ", ";
          v.enum_text += v.enum_values.back();
        }
      }
    }
    return Ok();
  }

  SchemaPoolData& data_;

 public:
  // Forgets what this compiler added, so that a failed compilation leaves no half-built nodes.
  void RollBack() {
    for (const json::JsonValue* value : added_) data_.compiled.erase(value);
    data_.nodes.resize(data_.nodes.size() - added_.size());
  }

 private:
  std::vector<const json::JsonValue*> added_;
};

// A chain of references that comes back to where it started never reaches a schema.
Status CheckReferenceCycles(const SchemaPoolData& data) {
  for (const auto& node : data.nodes) {
    const SchemaNode* slow = &node;
    const SchemaNode* fast = &node;
    while (fast != nullptr && fast->ref != nullptr && fast->ref->ref != nullptr) {
      slow = slow->ref;
      fast = fast->ref->ref;
      if (slow == fast) return Fail("reference cycle: a chain of $ref never reaches a schema");
    }
  }
  return Ok();
}

}  // namespace

SchemaPool::SchemaPool() : data_(std::make_shared<SchemaPoolData>()) {}
SchemaPool::~SchemaPool() = default;
SchemaPool::SchemaPool(SchemaPool&&) noexcept = default;
SchemaPool& SchemaPool::operator=(SchemaPool&&) noexcept = default;

Status SchemaPool::Add(std::string_view name, std::string_view text) {
  auto document = json::ParseJson(text, json::KeyOrder::kText);
  if (!document) return Fail(document.error());
  return Add(name, std::move(*document));
}

Status SchemaPool::Add(std::string_view name, json::JsonValue document) {
  std::string key(WithoutFragment(ResolveReference("", name)));
  if (data_->index.contains(key)) {
    return Fail(fmt::format("schema {} is defined twice", key));
  }
  const json::JsonValue& stored = data_->documents.emplace_back(std::move(document));
  data_->index.emplace(key, SchemaLocation{&stored, key});
  return IndexIds(*data_, stored, key);
}

Result<CompiledSchema> SchemaPool::Compile(std::string_view ref) {
  Compiler compiler(*data_);
  auto root = compiler.CompileReference(ResolveReference("", ref));
  if (!root) {
    compiler.RollBack();
    return Fail(root.error());
  }
  if (auto s = CheckReferenceCycles(*data_); !s) {
    compiler.RollBack();
    return Fail(s.error());
  }
  return CompiledSchema(data_, *root);
}

}  // namespace orvctl::jsonschema
