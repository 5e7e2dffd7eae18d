// SchemaPool: registration of schema documents and their compilation into SchemaNodes.

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "orvctl/schema/canonical_json.h"
#include "orvctl/schema/schema_node.h"
#include "orvctl/schema/uri.h"
#include "orvctl/schema/validator.h"

namespace orvctl::schema {

namespace {

// Keywords whose value is one schema, a map of schemas, or an array of schemas; the places
// where "$id" can appear.
constexpr std::array<std::string_view, 10> kSchemaKeywords = {
    "additionalItems", "additionalProperties", "contains", "propertyNames", "not",
    "if",              "then",                 "else",     "items",         "dependencies"};
// "definitions" is walked here although CompileKeywords never reads it. The schemas in it are
// compiled only when a reference leads to them, and that reference may use an "$id" which has to
// be in the index by then.
constexpr std::array<std::string_view, 3> kSchemaMapKeywords = {"properties", "patternProperties",
                                                                "definitions"};
constexpr std::array<std::string_view, 3> kSchemaArrayKeywords = {"allOf", "anyOf", "oneOf"};

// Adding the same schema under its key a second time is accepted and keeps the first location.
// SchemaPool::Add depends on this: it indexes a document under its name, and IndexIds then meets
// the document's own "$id", which may resolve to the same key. The comparison is by address, so
// two equal copies of a schema under one key still fail.
Status Register(SchemaPoolData& data, std::string key, SchemaLocation location) {
  auto [it, inserted] = data.index.try_emplace(std::move(key), location);
  if (!inserted && it->second.value != location.value) {
    return Fail(fmt::format("schema {} is defined twice", it->first));
  }
  return Ok();
}

// Indexes the "$id"s of `value` and of the schemas below it.
Status IndexIds(SchemaPoolData& data, const JsonValue& value, std::string base) {
  // Neighbours of "$ref" are ignored, as in CompileAt, so an "$id" beside or below one must stay
  // out of the index. Values that are not objects pass without an error here; CompileAt rejects
  // the wrong ones if it reaches them.
  if (!value.is_object() || value.Find("$ref") != nullptr) return Ok();
  if (const auto* id = value.Find("$id"); id != nullptr && id->is_string()) {
    std::string resolved = ResolveReference(base, id->string());
    std::string_view fragment = Fragment(resolved);
    std::string document(WithoutFragment(resolved));
    if (fragment.empty()) {
      // The location gets the base from outside this schema, not the one its "$id" makes. Resolve
      // and CompileAt apply the "$id" themselves, and a relative one applied twice could give
      // another base.
      if (auto s = Register(data, document, {&value, base}); !s) return s;
      base = std::move(document);
    } else if (fragment[0] != '/') {
      // A plain-name fragment is indexed together with its document, as in "a.json#port", which is
      // the key Resolve builds. A fragment that starts with '/' is a JSON pointer and needs no
      // entry, since Resolve walks it through the document.
      if (auto s = Register(data, resolved, {&value, base}); !s) return s;
    }
  }
  // The lambda sees `base` as it stands after this schema's "$id". Each call takes its own copy,
  // so an "$id" in one child does not carry over to its siblings.
  auto visit = [&](const JsonValue& child) { return IndexIds(data, child, base); };
  for (auto keyword : kSchemaKeywords) {
    const JsonValue* child = value.Find(keyword);
    if (child == nullptr) continue;
    if (child->is_array() && keyword == "items") {
      for (const auto& item : child->array()) {
        if (auto s = visit(item); !s) return s;
      }
    } else if (child->is_object() && keyword == "dependencies") {
      for (const auto& [name, dependency] : child->members()) {
        if (auto s = visit(dependency); !s) return s;
      }
    } else if (auto s = visit(*child); !s) {
      return s;
    }
  }
  for (auto keyword : kSchemaMapKeywords) {
    const JsonValue* map = value.Find(keyword);
    if (map == nullptr || !map->is_object()) continue;
    for (const auto& [name, child] : map->members()) {
      if (auto s = visit(child); !s) return s;
    }
  }
  for (auto keyword : kSchemaArrayKeywords) {
    const JsonValue* list = value.Find(keyword);
    if (list == nullptr || !list->is_array()) continue;
    for (const auto& child : list->array()) {
      if (auto s = visit(child); !s) return s;
    }
  }
  return Ok();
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

// One Compiler serves one SchemaPool::Compile call. It writes straight into the shared pool data,
// reuses the nodes of earlier calls and lists in added_ what is new. After an error the caller
// must run RollBack before the pool is used again, or the next call would find unfinished nodes by
// address.
class Compiler {
 public:
  explicit Compiler(SchemaPoolData& data) : data_(data) {}

  Result<const SchemaNode*> CompileReference(std::string_view uri) {
    auto location = Resolve(uri);
    if (!location) return Fail(location.error());
    return CompileAt(*location->value, location->base, std::string(uri));
  }

 private:
  // The schema that an absolute reference names.
  Result<SchemaLocation> Resolve(std::string_view uri) {
    // A fragment without a leading '/' is a name and is looked up in the index together with the
    // document. Otherwise the walk starts at the document and goes down one pointer token at a
    // time; with no tokens the document itself is the result.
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
    const JsonValue* at = it->second.value;
    std::string base = it->second.base;
    for (const auto& token : *tokens) {
      const JsonValue* next = nullptr;
      if (at->is_object()) {
        const JsonValue* id = at->Find("$id");
        // The base has to follow each "$id" passed on the way down. The "$id" of the schema the
        // pointer ends at is not applied, because the loop looks at it only before stepping
        // further; CompileAt applies that one.
        if (id != nullptr && id->is_string() && at->Find("$ref") == nullptr) {
          base = std::string(WithoutFragment(ResolveReference(base, id->string())));
        }
        next = at->Find(token);
      } else if (at->is_array()) {
        std::size_t index = 0;
        bool digits = !token.empty() && (token == "0" || token[0] != '0');
        for (char c : token) {
          // Comparing the index with the size before another digit is added keeps long tokens from
          // overflowing it. With 12 elements, "11" goes 1, 11 and passes, while "345" goes 3, 34
          // and stops at the 5 because 34 is not below 12. The tokens "" and "012" are refused
          // beforehand, and an empty array accepts no digit.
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

  Result<const SchemaNode*> CompileAt(const JsonValue& value, std::string base,
                                      const std::string& where) {
    // The key is the address of the JSON value, so a schema reached by several references or calls
    // gets one node, and stored documents must never move. The base and `where` of the first visit
    // are the ones that count.
    if (auto it = data_.compiled.find(&value); it != data_.compiled.end()) return it->second;
    // `node` is still used after nested calls have appended more nodes, so data_.nodes has to
    // leave its elements in place as it grows.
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
    if (const JsonValue* ref = value.Find("$ref"); ref != nullptr) {
      if (!ref->is_string()) return Invalid(where, "$ref must be a string");
      std::string target = ResolveReference(base, ref->string());
      auto location = Resolve(target);
      // A failed lookup is reported at the place of the "$ref". An error from compiling the target
      // already names its own place and is passed on unchanged.
      if (!location) return Invalid(where, location.error().message());
      // In a recursive schema the result may be a node that is still being filled, so only its
      // address is used here. A "$ref" to itself gets its own node back, which
      // CheckReferenceCycles finds later.
      auto resolved = CompileAt(*location->value, location->base, target);
      if (!resolved) return resolved;
      node.ref = *resolved;
      return &node;
    }
    if (const JsonValue* id = value.Find("$id"); id != nullptr) {
      if (!id->is_string()) return Invalid(where, "$id must be a string");
      base = std::string(WithoutFragment(ResolveReference(base, id->string())));
    }
    if (auto s = CompileKeywords(node, value, base, where); !s) return Fail(s.error());
    return &node;
  }

  // Returns the bare std::unexpected because it converts to Status as well as to each Result type
  // used in this class.
  static std::unexpected<Error> Invalid(std::string_view where, std::string_view what) {
    return Fail(fmt::format("invalid schema at {}: {}", where, what));
  }

  Status CompileKeywords(SchemaNode& node, const JsonValue& schema, const std::string& base,
                         const std::string& where) {
    // Extends `where` by one step for messages, such as "schema.json/properties/name". Keys go in
    // as they are, without pointer escaping, so the text is not meant to be resolved again.
    auto sub = [&](const JsonValue& value, std::string_view step) {
      return CompileAt(value, base, fmt::format("{}/{}", where, step));
    };
    auto sub_list = [&](std::string_view keyword,
                        std::vector<const SchemaNode*>& out) -> Status {
      const JsonValue* list = schema.Find(keyword);
      if (list == nullptr) return Ok();
      if (!list->is_array()) return Invalid(where, fmt::format("{} must be an array", keyword));
      for (std::size_t i = 0; i < list->array().size(); ++i) {
        auto child = sub(list->array()[i], fmt::format("{}/{}", keyword, i));
        if (!child) return Fail(child.error());
        out.push_back(*child);
      }
      return Ok();
    };
    auto sub_one = [&](std::string_view keyword, const SchemaNode*& out) -> Status {
      const JsonValue* value = schema.Find(keyword);
      if (value == nullptr) return Ok();
      auto child = sub(*value, keyword);
      if (!child) return Fail(child.error());
      out = *child;
      return Ok();
    };
    // An absent keyword leaves `out` empty, which is not the same as a limit of 0. A value that is
    // not a number, has no int64 form or is negative is an error, so the stored limits are never
    // below 0.
    auto count = [&](std::string_view keyword, std::optional<std::int64_t>& out) -> Status {
      const JsonValue* value = schema.Find(keyword);
      if (value == nullptr) return Ok();
      std::optional<Decimal> number;
      if (value->is_number()) number = Decimal::Parse(value->number());
      std::optional<std::int64_t> n = number ? number->ToInt64() : std::nullopt;
      if (!n || *n < 0) {
        return Invalid(where, fmt::format("{} must be a non-negative integer", keyword));
      }
      out = n;
      return Ok();
    };
    auto bound = [&](std::string_view keyword, std::optional<NumberBound>& out) -> Status {
      const JsonValue* value = schema.Find(keyword);
      if (value == nullptr) return Ok();
      std::optional<Decimal> number;
      if (value->is_number()) number = Decimal::Parse(value->number());
      if (!number) return Invalid(where, fmt::format("{} must be a number", keyword));
      out = NumberBound{*number, number->Format()};
      return Ok();
    };
    // Booleans are kept as a kind and get no node of their own; anything else is compiled as a
    // schema. `kind` becomes kSchema only after the child has compiled, so kSchema goes together
    // with a set `out`.
    auto extra = [&](std::string_view keyword, Extra& kind, const SchemaNode*& out) -> Status {
      const JsonValue* value = schema.Find(keyword);
      if (value == nullptr) return Ok();
      if (value->is_boolean()) {
        kind = value->boolean() ? Extra::kAllowed : Extra::kForbidden;
        return Ok();
      }
      auto child = sub(*value, keyword);
      if (!child) return Fail(child.error());
      kind = Extra::kSchema;
      out = *child;
      return Ok();
    };
    auto regex = [&](std::string_view keyword, std::string_view pattern) -> Result<Regex> {
      auto compiled = Regex::Compile(pattern);
      if (!compiled) {
        return Invalid(where, fmt::format("{} {} is not a valid regular expression: {}", keyword,
                                          GoJsonQuote(pattern), compiled.error().message()));
      }
      return compiled;
    };

    // type
    if (const JsonValue* type = schema.Find("type"); type != nullptr) {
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
        if (!bit) return Invalid(where, fmt::format("unknown type {}", GoJsonQuote(name)));
        node.types |= *bit;
      }
      // The text follows the order of the schema: ["array", "string"] gives "[array,string]". A
      // single name has no brackets, whether it was written as "string" or as ["string"].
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

    // combinations and conditions
    if (auto s = sub_list("anyOf", node.any_of); !s) return s;
    if (auto s = sub_list("oneOf", node.one_of); !s) return s;
    if (auto s = sub_list("allOf", node.all_of); !s) return s;
    if (auto s = sub_one("not", node.not_schema); !s) return s;
    if (auto s = sub_one("if", node.if_schema); !s) return s;
    if (auto s = sub_one("then", node.then_schema); !s) return s;
    if (auto s = sub_one("else", node.else_schema); !s) return s;
    if (const JsonValue* deps = schema.Find("dependencies"); deps != nullptr) {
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
          auto child = sub(dependency, fmt::format("dependencies/{}", key));
          if (!child) return Fail(child.error());
          rule.schema = *child;
        }
        // When a key occurs twice, only its last rule is kept. That also makes the keys unique, so
        // the sort below has one possible result.
        std::erase_if(node.dependencies, [&](const auto& d) { return d.key == key; });
        node.dependencies.push_back(std::move(rule));
      }
      std::sort(node.dependencies.begin(), node.dependencies.end(),
                [](const auto& a, const auto& b) { return a.key < b.key; });
    }

    // numbers
    if (auto s = bound("multipleOf", node.multiple_of); !s) return s;
    if (node.multiple_of && (node.multiple_of->value.is_zero() ||
                             node.multiple_of->value.is_negative())) {
      return Invalid(where, "multipleOf must be greater than 0");
    }
    if (auto s = bound("maximum", node.maximum); !s) return s;
    if (auto s = bound("exclusiveMaximum", node.exclusive_maximum); !s) return s;
    if (auto s = bound("minimum", node.minimum); !s) return s;
    if (auto s = bound("exclusiveMinimum", node.exclusive_minimum); !s) return s;

    // strings
    if (auto s = count("minLength", node.min_length); !s) return s;
    if (auto s = count("maxLength", node.max_length); !s) return s;
    if (const JsonValue* pattern = schema.Find("pattern"); pattern != nullptr) {
      if (!pattern->is_string()) return Invalid(where, "pattern must be a string");
      auto compiled = regex("pattern", pattern->string());
      if (!compiled) return Fail(compiled.error());
      node.pattern = std::move(*compiled);
    }
    if (const JsonValue* format = schema.Find("format"); format != nullptr) {
      if (!format->is_string()) return Invalid(where, "format must be a string");
      node.format = format->string();
      node.format_check = FindFormatCheck(node.format);
    }

    // arrays
    if (const JsonValue* items = schema.Find("items"); items != nullptr) {
      if (items->is_array()) {
        // The flag tells {"items": A} from {"items": [A]}: both leave one entry in node.items, but
        // the first is a schema for the elements in general and the second only for the element at
        // position 0.
        node.items_tuple = true;
        if (auto s = sub_list("items", node.items); !s) return s;
      } else {
        auto child = sub(*items, "items");
        if (!child) return Fail(child.error());
        node.items.push_back(*child);
      }
    }
    if (auto s = extra("additionalItems", node.additional_items, node.additional_items_schema);
        !s) {
      return s;
    }
    if (auto s = count("minItems", node.min_items); !s) return s;
    if (auto s = count("maxItems", node.max_items); !s) return s;
    if (const JsonValue* unique = schema.Find("uniqueItems"); unique != nullptr) {
      if (!unique->is_boolean()) return Invalid(where, "uniqueItems must be a boolean");
      node.unique_items = unique->boolean();
    }
    if (auto s = sub_one("contains", node.contains); !s) return s;

    // objects
    if (auto s = count("minProperties", node.min_properties); !s) return s;
    if (auto s = count("maxProperties", node.max_properties); !s) return s;
    if (const JsonValue* required = schema.Find("required"); required != nullptr) {
      if (!required->is_array()) return Invalid(where, "required must be an array of strings");
      for (const auto& name : required->array()) {
        if (!name.is_string()) return Invalid(where, "required must be an array of strings");
        node.required.push_back(name.string());
      }
    }
    if (const JsonValue* properties = schema.Find("properties"); properties != nullptr) {
      if (!properties->is_object()) return Invalid(where, "properties must be an object");
      for (const auto& [name, value] : properties->members()) {
        auto child = sub(value, fmt::format("properties/{}", name));
        if (!child) return Fail(child.error());
        // A repeated name keeps its first position but takes the schema given last. Members b, a,
        // b leave `properties` as b, a with the second schema for b, while property_names holds
        // each name once and is sorted to a, b.
        auto same = std::find_if(node.properties.begin(), node.properties.end(),
                                 [&](const auto& p) { return p.name == name; });
        if (same != node.properties.end()) {
          same->schema = *child;
        } else {
          node.properties.push_back({name, *child});
          node.property_names.push_back(name);
        }
      }
      std::sort(node.property_names.begin(), node.property_names.end());
    }
    if (const JsonValue* patterns = schema.Find("patternProperties"); patterns != nullptr) {
      if (!patterns->is_object()) return Invalid(where, "patternProperties must be an object");
      for (const auto& [pattern, value] : patterns->members()) {
        auto compiled = regex("patternProperties", pattern);
        if (!compiled) return Fail(compiled.error());
        auto child = sub(value, fmt::format("patternProperties/{}", pattern));
        if (!child) return Fail(child.error());
        node.pattern_properties.push_back({std::move(*compiled), *child});
      }
    }
    if (auto s = extra("additionalProperties", node.additional_properties,
                       node.additional_properties_schema);
        !s) {
      return s;
    }
    if (auto s = sub_one("propertyNames", node.property_name_schema); !s) return s;

    // any type
    if (const JsonValue* value = schema.Find("const"); value != nullptr) {
      // Only the presence of the member counts, so "const": null is a real constant and not an
      // absent one.
      node.const_value = CanonicalJson(*value);
    }
    if (const JsonValue* values = schema.Find("enum"); values != nullptr) {
      if (!values->is_array()) return Invalid(where, "enum must be an array");
      for (const auto& value : values->array()) {
        node.enum_values.push_back(CanonicalJson(value));
        // Builds the list for messages, such as "local", "ssh" with the quotes kept. Canonical
        // JSON is never empty, so an empty enum_text marks the first value.
        if (!node.enum_text.empty()) node.enum_text += ", ";
        node.enum_text += node.enum_values.back();
      }
    }
    return Ok();
  }

  SchemaPoolData& data_;

 public:
  // Forgets what this compiler added, so that a failed compilation leaves no half-built nodes.
  void RollBack() {
    // The nodes of this compiler are the last added_.size() ones, because CompileAt records one
    // address for each node it appends: 7 nodes before and 3 added make 10, and 10 - 3 is 7 again.
    // This holds only if no other compiler has appended since, and for a single call, as added_ is
    // not cleared. The entries in `compiled` must go too, or they would point to destroyed nodes.
    for (const JsonValue* value : added_) data_.compiled.erase(value);
    data_.nodes.resize(data_.nodes.size() - added_.size());
  }

 private:
  std::vector<const JsonValue*> added_;
};

// A chain of references that comes back to where it started never reaches a schema.
Status CheckReferenceCycles(const SchemaPoolData& data) {
  // From each node, `slow` follows one reference per round and `fast` two; they can meet only on a
  // cycle. For a -> b -> a, they stand at b and a after the first round and both at a after the
  // second. Only `ref` links count, so a schema that contains itself through "properties" is
  // accepted. A chain that ends at a node without `ref` stops the loop.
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
// A moved-from pool has given its data away, so it may only be destroyed or assigned to.
SchemaPool::SchemaPool(SchemaPool&&) noexcept = default;
SchemaPool& SchemaPool::operator=(SchemaPool&&) noexcept = default;

Status SchemaPool::Add(std::string_view name, std::string_view text) {
  auto document = ParseJson(text, KeyOrder::kText);
  if (!document) return Fail(document.error());
  return Add(name, std::move(*document));
}

Status SchemaPool::Add(std::string_view name, JsonValue document) {
  std::string key(WithoutFragment(ResolveReference("", name)));
  // Checked before the document is stored, so a refused name leaves the pool as it was.
  if (data_->index.contains(key)) {
    return Fail(fmt::format("schema {} is defined twice", key));
  }
  const JsonValue& stored = data_->documents.emplace_back(std::move(document));
  // The document can be found under its name even without an "$id". The name is also the base
  // against which IndexIds resolves the ids inside, so a root "$id" with another name becomes a
  // second key for the same schema.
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
  // This has to wait until the whole graph is built, because a node's `ref` is set only after its
  // target has been compiled. A cycle is undone like any other failure, so the nodes that stay in
  // the pool are free of cycles and a later call can build on them.
  if (auto s = CheckReferenceCycles(*data_); !s) {
    compiler.RollBack();
    return Fail(s.error());
  }
  // The root node and the nodes it points to live in the pool data, so the result is given the
  // shared pointer together with the root.
  return CompiledSchema(data_, *root);
}

}  // namespace orvctl::schema
