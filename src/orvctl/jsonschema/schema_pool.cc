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
// The keys below these are names chosen by the schema's author, so only the values are visited: a
// property that happens to be called "$id" is not taken for an identifier.
constexpr std::array<std::string_view, 3> kSchemaMapKeywords = {"properties", "patternProperties",
                                                                "definitions"};
// A value here that is not an array is passed over while indexing; SubList reports it when the
// schema is compiled.
constexpr std::array<std::string_view, 3> kSchemaArrayKeywords = {"allOf", "anyOf", "oneOf"};

// Adds one URI to the index. Meeting the same URI again for the same value is fine and keeps the
// first entry: Add has already indexed the root under its name when IndexIds arrives with a root
// "$id" that resolves to that name. Only a different value under a taken URI is an error.
Status Register(SchemaPoolData& data, std::string key, SchemaLocation location) {
  auto [it, inserted] = data.index.try_emplace(std::move(key), location);
  if (!inserted && it->second.value != location.value) {
    return Fail(fmt::format("schema {} is defined twice", it->first));
  }
  return Ok();
}

// Indexes the "$id"s of `value` and of the schemas below it.
Status IndexIds(SchemaPoolData& data, const json::JsonValue& value, std::string_view base) {
  // Boolean schemas, and the name lists of "dependencies", end the recursion here. An object with
  // "$ref" is skipped whole because CompileAt ignores everything beside "$ref", its "$id"
  // included.
  if (!value.is_object() || value.Find("$ref") != nullptr) return Ok();
  // Owns the text that `base` views once an "$id" has changed it, so it must live until the
  // recursion below is done.
  std::string own_base;
  if (const auto* id = value.Find("$id"); id != nullptr && id->is_string()) {
    std::string resolved = ResolveReference(base, id->string());
    std::string_view fragment = Fragment(resolved);
    std::string document(WithoutFragment(resolved));
    if (fragment.empty()) {
      // The stored base is the one from before this "$id", since CompileAt resolves the "$id"
      // again. With base "/a/b.json" and "$id" "c/d.json" the URI is "/a/c/d.json"; storing that
      // as the base would make the second resolution give "/a/c/c/d.json".
      if (auto s = Register(data, document, {&value, std::string(base)}); !s) return s;
      own_base = std::move(document);
      base = own_base;
    } else if (fragment[0] != '/') {
      // A plain-name fragment such as "#item" is indexed under the full URI, fragment included,
      // which is the key Resolve builds for it. The base for the schemas below stays as it was.
      if (auto s = Register(data, resolved, {&value, std::string(base)}); !s) return s;
    }
  }
  auto contains = [](const auto& list, std::string_view key) {
    return std::find(list.begin(), list.end(), key) != list.end();
  };
  // One pass over the members: schemas sit below a few keywords only.
  for (const auto& [key, child] : value.members()) {
    if (contains(kSchemaKeywords, key)) {
      // "items" and "dependencies" are the two keywords in this list that may also hold several
      // schemas, so these shapes are unpacked first; every other value goes down as a single
      // schema.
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
  // Each group is one bit, so that a schema's groups fit in one number and CompileKeywords can
  // test them one by one.
  kCombinationKeywords = 1 << 0,
  kNumberKeywords = 1 << 1,
  kStringKeywords = 1 << 2,
  kArrayKeywords = 1 << 3,
  kObjectKeywords = 1 << 4,
  kValueKeywords = 1 << 5,
};

// Returns the union of the groups whose keywords occur in `schema`. A schema with "type",
// "minLength" and "enum" gives kStringKeywords | kValueKeywords, 4 + 32 = 36. "type" and "format"
// are not in the table because CompileType and CompileFormat look them up themselves.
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
        // A keyword stands in the table once, so the first hit settles it.
        break;
      }
    }
  }
  return groups;
}

// Names are compared exactly, so "String" is unknown. The empty result lets CompileType name the
// offending word in its error.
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
  // Null for the first step, which is the URI the compilation or a "$ref" started from. All
  // members borrow: a Where is valid only while the calls that made its parents and own its texts
  // are still running.
  const Where* parent;
  std::string_view step;
  std::string_view key = {};
  std::optional<std::size_t> index = std::nullopt;
};

// Collects the steps from the innermost outwards, then prints them in reverse. A root
// "/schema.json" followed by step "anyOf" with index 2 gives "/schema.json/anyOf/2".
std::string Describe(const Where* where) {
  std::vector<const Where*> chain;
  for (; where != nullptr; where = where->parent) chain.push_back(where);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += '/';
    out += (*it)->step;
    // An empty key also means "no key", so a property named "" is printed as its keyword alone.
    if (!(*it)->key.empty()) {
      out += '/';
      out += (*it)->key;
    }
    if ((*it)->index) out += fmt::format("/{}", *(*it)->index);
  }
  return out;
}

// Turns schema values into nodes by recursive descent. CompileAt makes or finds the node for one
// value, CompileKeywords fills it in group by group, and the helpers come back to CompileAt for
// each subschema. Results go into the pool's shared data, so one compiler is made per request and
// RollBack undoes just its own nodes.
class Compiler {
 public:
  explicit Compiler(SchemaPoolData& data) : data_(data) {}

  // Expects a URI that is already resolved. A failed lookup is returned without a schema location,
  // because no schema has been entered yet.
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
    // Decoded before it is split, so "#/definitions/a%20b" looks for the member "a b".
    auto fragment = PercentDecode(Fragment(uri));
    if (!fragment) return Fail(fmt::format("invalid reference {}", uri));
    if (!fragment->empty() && (*fragment)[0] != '/') {
      // Named places are found whole through the index, under the key that IndexIds registered;
      // there is no path to walk.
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
    // Starts from the base that was in effect outside the document's root and is brought up to
    // date on the way down, so the result carries the same kind of base as an index entry.
    std::string base = it->second.base;
    for (const auto& token : *tokens) {
      const json::JsonValue* next = nullptr;
      if (at->is_object()) {
        const json::JsonValue* id = at->Find("$id");
        // An "$id" changes the base only for what lies below it, so it is applied when stepping
        // out of the object that has it. The "$id" of the final target is left for CompileAt to
        // apply.
        if (id != nullptr && id->is_string() && at->Find("$ref") == nullptr) {
          base = std::string(WithoutFragment(ResolveReference(base, id->string())));
        }
        next = at->Find(token);
      } else if (at->is_array()) {
        std::size_t index = 0;
        // An array index is "0" or digits without a leading zero, so "01" matches nothing.
        bool digits = !token.empty() && (token == "0" || token[0] != '0');
        for (char c : token) {
          // Checking the index before it grows keeps it from overflowing on long tokens. With 3
          // elements, "12" goes 0, 1, 12 and is refused after the loop, while "9999" stops at 9
          // because 9 is already past the end. No valid index is lost, since its leading digits
          // form a smaller number.
          digits = digits && c >= '0' && c <= '9' && index < at->array().size();
          if (digits) index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        if (digits && index < at->array().size()) next = &at->array()[index];
      }
      // Reached for a missing member, a bad index, and any step into a value that is neither
      // object nor array.
      if (next == nullptr) return Fail(fmt::format("reference {} points to nothing", uri));
      at = next;
    }
    return SchemaLocation{at, std::move(base)};
  }

  Result<const SchemaNode*> CompileAt(const json::JsonValue& value, std::string_view base,
                                      const Where& where) {
    // Nodes are keyed by the address of their JSON value, so a schema reached by several
    // references is compiled once. The node found may still be under construction further up the
    // stack; callers may keep the pointer but must not read the node yet.
    if (auto it = data_.compiled.find(&value); it != data_.compiled.end()) return it->second;
    // The reference stays valid while the recursion below appends more nodes, because a deque does
    // not move its elements when it grows at the end. A vector would break this.
    SchemaNode& node = data_.nodes.emplace_back();
    // Registered before the keywords are read, so that recursive references find it.
    data_.compiled.emplace(&value, &node);
    // Must stay in step with the two insertions above: RollBack takes the length of this list as
    // the number of nodes to drop.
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
      // The target starts a new chain, so an error inside it is reported at the place where the
      // target stands and not at the "$ref" that led there.
      Where target_where{nullptr, target};
      auto resolved = CompileAt(*location->value, location->base, target_where);
      if (!resolved) return resolved;
      // Set only once the target has returned. For {"$ref": "#"} at the root of a document the
      // target is this very node, which then refers to itself; CheckReferenceCycles rejects that
      // afterwards.
      node.ref = *resolved;
      return &node;
    }
    std::string own_base;
    if (const json::JsonValue* id = value.Find("$id"); id != nullptr) {
      if (!id->is_string()) return Invalid(where, "$id must be a string");
      // The subschemas resolve their references against this base. The string is a local that
      // `base` views, so it has to outlast CompileKeywords.
      own_base = std::string(WithoutFragment(ResolveReference(base, id->string())));
      base = own_base;
    }
    if (auto s = CompileKeywords(node, value, base, where); !s) return Fail(s.error());
    return &node;
  }

  // The location is turned into text here, on failure only; successful compilations just link
  // steps on the stack.
  static std::unexpected<Error> Invalid(const Where& where, std::string_view what) {
    return Fail(fmt::format("invalid schema at {}: {}", Describe(&where), what));
  }

  // One expression object per distinct source text.
  Result<std::shared_ptr<const Regex>> SharedRegex(std::string_view pattern) {
    // Only expressions that compiled are kept, so a bad one is tried and reported anew at each
    // use. RollBack leaves these entries alone, as each is complete without the schema that asked
    // for it.
    auto it = data_.regexes.find(std::string(pattern));
    if (it != data_.regexes.end()) return it->second;
    auto compiled = Regex::Compile(pattern);
    if (!compiled) return Fail(compiled.error());
    auto shared = std::make_shared<const Regex>(std::move(*compiled));
    data_.regexes.emplace(std::string(pattern), shared);
    return shared;
  }

  // The schema object whose keywords are being compiled, with its base URI and location.
  struct Keywords {
    // Borrowed from the running CompileKeywords call, like the other two members; do not keep a
    // Keywords beyond it.
    const json::JsonValue& schema;
    std::string_view base;
    const Where& where;
  };

  // The keywords of `schema` into `node`, one group after the other; each group's rules exist
  // only when the schema has a keyword of that group.
  Status CompileKeywords(SchemaNode& node, const json::JsonValue& schema, std::string_view base,
                         const Where& where) {
    const Keywords k{schema, base, where};
    // An absent keyword leaves its field at the default in schema_node.h, and the first invalid
    // one ends the compilation, so the order of these steps decides which of several errors is
    // reported.
    if (auto s = CompileType(node, k); !s) return s;
    const unsigned groups = GroupsOf(schema);
    if (groups & kCombinationKeywords) {
      node.combinations = std::make_unique<Combinations>();
      if (auto s = CompileCombinators(*node.combinations, k); !s) return s;
      if (auto s = CompileConditionals(*node.combinations, k); !s) return s;
    }
    if (groups & kNumberKeywords) {
      node.number = std::make_unique<NumberRules>();
      if (auto s = CompileNumbers(*node.number, k); !s) return s;
    }
    if (groups & kStringKeywords) {
      node.string = std::make_unique<StringRules>();
      if (auto s = CompileStrings(*node.string, k); !s) return s;
    }
    // Outside the group tests because the rule sits directly in the node and CompileFormat does
    // nothing without the keyword.
    if (auto s = CompileFormat(node, k); !s) return s;
    if (groups & kArrayKeywords) {
      node.array = std::make_unique<ArrayRules>();
      if (auto s = CompileArrays(*node.array, k); !s) return s;
    }
    if (groups & kObjectKeywords) {
      node.object = std::make_unique<ObjectRules>();
      if (auto s = CompileObjects(*node.object, k); !s) return s;
    }
    if (groups & kValueKeywords) {
      node.value = std::make_unique<ValueRules>();
      if (auto s = CompileValues(*node.value, k); !s) return s;
    }
    return Ok();
  }

  // type: one name or a list of names.
  Status CompileType(SchemaNode& node, const Keywords& k) {
    const json::JsonValue* type = k.schema.Find("type");
    if (type == nullptr) return Ok();
    std::vector<std::string_view> names;
    if (type->is_string()) {
      names.push_back(type->string());
    } else if (type->is_array()) {
      for (const auto& name : type->array()) {
        if (!name.is_string()) return Invalid(k.where, "type must be a string or strings");
        names.push_back(name.string());
      }
    } else {
      return Invalid(k.where, "type must be a string or an array of strings");
    }
    for (auto name : names) {
      auto bit = TypeBit(name);
      if (!bit) return Invalid(k.where, fmt::format("unknown type {}", json::GoJsonQuote(name)));
      // Bits add up over the list: ["string", "null"] gives 32 + 1 = 33. A repeated name changes
      // nothing here but is still printed twice in `expected`.
      node.types |= *bit;
    }
    // The form depends on the number of names, not on the JSON type: both "string" and ["string"]
    // print as string, and two names print as [string,null].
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
    return Ok();
  }

  // anyOf, oneOf, allOf and not.
  Status CompileCombinators(Combinations& c, const Keywords& k) {
    if (auto s = SubList(k, "anyOf", c.any_of); !s) return s;
    if (auto s = SubList(k, "oneOf", c.one_of); !s) return s;
    if (auto s = SubList(k, "allOf", c.all_of); !s) return s;
    return SubOne(k, "not", c.not_schema);
  }

  // if, then, else and dependencies.
  Status CompileConditionals(Combinations& c, const Keywords& k) {
    // Each of the three is compiled whether or not the others are present, so an invalid "then" is
    // an error even without an "if".
    if (auto s = SubOne(k, "if", c.if_schema); !s) return s;
    if (auto s = SubOne(k, "then", c.then_schema); !s) return s;
    if (auto s = SubOne(k, "else", c.else_schema); !s) return s;
    const json::JsonValue* deps = k.schema.Find("dependencies");
    if (deps == nullptr) return Ok();
    if (!deps->is_object()) return Invalid(k.where, "dependencies must be an object");
    for (const auto& [key, dependency] : deps->members()) {
      // Only one of the last two members is filled: an array gives names and leaves the schema
      // null, and anything else has to compile as a schema.
      DependencyRule rule{key, {}, nullptr};
      if (dependency.is_array()) {
        for (const auto& name : dependency.array()) {
          if (!name.is_string()) {
            return Invalid(k.where, "dependencies must list names as strings");
          }
          rule.names.push_back(name.string());
        }
      } else {
        auto child = CompileAt(dependency, k.base, Where{&k.where, "dependencies", key});
        if (!child) return Fail(child.error());
        rule.schema = *child;
      }
      // When a key occurs twice in the object, the later rule replaces the earlier one, so keys
      // are unique before the sort.
      std::erase_if(c.dependencies, [&](const auto& d) { return d.key == key; });
      c.dependencies.push_back(std::move(rule));
    }
    std::sort(c.dependencies.begin(), c.dependencies.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
    return Ok();
  }

  // multipleOf and the four bounds.
  Status CompileNumbers(NumberRules& n, const Keywords& k) {
    if (auto s = Bound(k, "multipleOf", n.multiple_of); !s) return s;
    // Being a multiple makes sense only for a positive step, so 0 and negative values are refused
    // here and the evaluation never gets them as a divisor.
    if (n.multiple_of && (n.multiple_of->value.is_zero() || n.multiple_of->value.is_negative())) {
      return Invalid(k.where, "multipleOf must be greater than 0");
    }
    if (auto s = Bound(k, "maximum", n.maximum); !s) return s;
    if (auto s = Bound(k, "exclusiveMaximum", n.exclusive_maximum); !s) return s;
    if (auto s = Bound(k, "minimum", n.minimum); !s) return s;
    return Bound(k, "exclusiveMinimum", n.exclusive_minimum);
  }

  // minLength, maxLength and pattern.
  Status CompileStrings(StringRules& t, const Keywords& k) {
    if (auto s = Count(k, "minLength", t.min_length); !s) return s;
    if (auto s = Count(k, "maxLength", t.max_length); !s) return s;
    const json::JsonValue* pattern = k.schema.Find("pattern");
    if (pattern == nullptr) return Ok();
    if (!pattern->is_string()) return Invalid(k.where, "pattern must be a string");
    // The error already names the keyword, the quoted pattern and the location, so it is passed on
    // unchanged.
    auto compiled = KeywordRegex(k, "pattern", pattern->string());
    if (!compiled) return Fail(compiled.error());
    t.pattern = std::move(*compiled);
    return Ok();
  }

  // format, whatever the schema's other keywords.
  Status CompileFormat(SchemaNode& node, const Keywords& k) {
    const json::JsonValue* format = k.schema.Find("format");
    if (format == nullptr) return Ok();
    if (!format->is_string()) return Invalid(k.where, "format must be a string");
    // A format without a checker is not an error: the rule is still created, with its name and a
    // null `check`.
    FormatCheck check = FindFormatCheck(format->string());
    // A first call compiles the expression a check may use, so that no validation has to.
    if (check != nullptr) check("");
    node.format = std::make_unique<FormatRule>(FormatRule{format->string(), check});
    return Ok();
  }

  // items, additionalItems, minItems, maxItems, uniqueItems and contains.
  Status CompileArrays(ArrayRules& a, const Keywords& k) {
    if (const json::JsonValue* items = k.schema.Find("items"); items != nullptr) {
      if (items->is_array()) {
        // Needed because `items` alone cannot tell the forms apart: {"items": {}} and {"items":
        // [{}]} both yield a list of one schema, but only the second is a tuple.
        a.items_tuple = true;
        if (auto s = SubList(k, "items", a.items); !s) return s;
      } else {
        auto child = CompileAt(*items, k.base, Where{&k.where, "items"});
        if (!child) return Fail(child.error());
        a.items.push_back(*child);
      }
    }
    // Compiled even when "items" is absent or a single schema, so its errors show up regardless of
    // the form of "items".
    if (auto s = Additional(k, "additionalItems", a.additional_items, a.additional_items_schema);
        !s) {
      return s;
    }
    if (auto s = Count(k, "minItems", a.min_items); !s) return s;
    if (auto s = Count(k, "maxItems", a.max_items); !s) return s;
    if (const json::JsonValue* unique = k.schema.Find("uniqueItems"); unique != nullptr) {
      if (!unique->is_boolean()) return Invalid(k.where, "uniqueItems must be a boolean");
      a.unique_items = unique->boolean();
    }
    return SubOne(k, "contains", a.contains);
  }

  // minProperties, maxProperties, required, properties, patternProperties,
  // additionalProperties and propertyNames.
  Status CompileObjects(ObjectRules& o, const Keywords& k) {
    // Both limits are read independently and are not compared with each other; a minimum above the
    // maximum is accepted.
    if (auto s = Count(k, "minProperties", o.min_properties); !s) return s;
    if (auto s = Count(k, "maxProperties", o.max_properties); !s) return s;
    if (const json::JsonValue* required = k.schema.Find("required"); required != nullptr) {
      if (!required->is_array()) return Invalid(k.where, "required must be an array of strings");
      for (const auto& name : required->array()) {
        if (!name.is_string()) return Invalid(k.where, "required must be an array of strings");
        o.required.push_back(name.string());
      }
    }
    if (const json::JsonValue* properties = k.schema.Find("properties"); properties != nullptr) {
      if (!properties->is_object()) return Invalid(k.where, "properties must be an object");
      for (const auto& [name, value] : properties->members()) {
        auto child = CompileAt(value, k.base, Where{&k.where, "properties", name});
        if (!child) return Fail(child.error());
        // A name that occurs twice keeps its first position but takes the later schema. It is also
        // listed only once in `property_names`, so the two lists always hold the same set of
        // names.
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
    if (const json::JsonValue* patterns = k.schema.Find("patternProperties"); patterns != nullptr) {
      if (!patterns->is_object()) return Invalid(k.where, "patternProperties must be an object");
      for (const auto& [pattern, value] : patterns->members()) {
        // The member's key is the expression itself. It is compiled before the schema beside it,
        // so a bad pattern is reported first.
        auto compiled = KeywordRegex(k, "patternProperties", pattern);
        if (!compiled) return Fail(compiled.error());
        auto child = CompileAt(value, k.base, Where{&k.where, "patternProperties", pattern});
        if (!child) return Fail(child.error());
        o.pattern_properties.push_back({std::move(*compiled), *child});
      }
    }
    if (auto s = Additional(k, "additionalProperties", o.additional_properties,
                            o.additional_properties_schema);
        !s) {
      return s;
    }
    return SubOne(k, "propertyNames", o.property_name_schema);
  }

  // const and enum, kept in their canonical text.
  Status CompileValues(ValueRules& v, const Keywords& k) {
    if (const json::JsonValue* value = k.schema.Find("const"); value != nullptr) {
      // The text is set for a null constant too, so an engaged optional means that the keyword is
      // present, whatever its value.
      v.const_value = json::CanonicalJson(*value);
    }
    if (const json::JsonValue* values = k.schema.Find("enum"); values != nullptr) {
      if (!values->is_array()) return Invalid(k.where, "enum must be an array");
      for (const auto& value : values->array()) {
        v.enum_values.push_back(json::CanonicalJson(value));
        // Canonical JSON text is never empty, so an empty `enum_text` reliably marks the first
        // value. [1, "a"] ends up as 1, "a" with one separator.
        if (!v.enum_text.empty()) v.enum_text += ", ";
        v.enum_text += v.enum_values.back();
      }
    }
    return Ok();
  }

  // The schemas of the array at `keyword`, if present.
  Status SubList(const Keywords& k, std::string_view keyword, std::vector<const SchemaNode*>& out) {
    const json::JsonValue* list = k.schema.Find(keyword);
    if (list == nullptr) return Ok();
    if (!list->is_array()) return Invalid(k.where, fmt::format("{} must be an array", keyword));
    for (std::size_t i = 0; i < list->array().size(); ++i) {
      // The temporary Where lives until the full call returns, which covers the whole recursion
      // below it. The index makes a bad second entry of "anyOf" show up as ".../anyOf/1".
      auto child = CompileAt(list->array()[i], k.base, Where{&k.where, keyword, {}, i});
      if (!child) return Fail(child.error());
      out.push_back(*child);
    }
    return Ok();
  }

  // The schema at `keyword`, if present.
  Status SubOne(const Keywords& k, std::string_view keyword, const SchemaNode*& out) {
    // Without the keyword `out` is left untouched, which for the node fields passed in means null.
    // It is written only after the schema has compiled.
    const json::JsonValue* value = k.schema.Find(keyword);
    if (value == nullptr) return Ok();
    auto child = CompileAt(*value, k.base, Where{&k.where, keyword});
    if (!child) return Fail(child.error());
    out = *child;
    return Ok();
  }

  // A non-negative integer at `keyword`, if present.
  Status Count(const Keywords& k, std::string_view keyword, std::optional<std::int64_t>& out) {
    const json::JsonValue* value = k.schema.Find(keyword);
    if (value == nullptr) return Ok();
    std::optional<json::Decimal> number;
    if (value->is_number()) number = json::Decimal::Parse(value->number());
    // One empty optional stands for every way to fail: not a number, text that does not parse, or
    // no 64-bit integer value. Together with the sign test this needs a single message; 0 is
    // accepted.
    std::optional<std::int64_t> n = number ? number->ToInt64() : std::nullopt;
    if (!n || *n < 0) {
      return Invalid(k.where, fmt::format("{} must be a non-negative integer", keyword));
    }
    out = n;
    return Ok();
  }

  // A number at `keyword`, if present.
  Status Bound(const Keywords& k, std::string_view keyword, std::optional<NumberBound>& out) {
    const json::JsonValue* value = k.schema.Find(keyword);
    if (value == nullptr) return Ok();
    std::optional<json::Decimal> number;
    if (value->is_number()) number = json::Decimal::Parse(value->number());
    if (!number) return Invalid(k.where, fmt::format("{} must be a number", keyword));
    // The bound is kept as a decimal and not as a double, so a value such as 0.1 is not rounded.
    // The text comes from the parsed number, so messages may spell it differently from the schema.
    out = NumberBound{*number, number->Format()};
    return Ok();
  }

  // additionalItems or additionalProperties: a boolean or a schema, if present.
  Status Additional(const Keywords& k, std::string_view keyword, Extra& kind,
                    const SchemaNode*& out) {
    const json::JsonValue* value = k.schema.Find(keyword);
    if (value == nullptr) return Ok();
    if (value->is_boolean()) {
      // A boolean is expressed by the kind alone and makes no node; `out` stays null. It is set
      // only together with kSchema below.
      kind = value->boolean() ? Extra::kAllowed : Extra::kForbidden;
      return Ok();
    }
    auto child = CompileAt(*value, k.base, Where{&k.where, keyword});
    if (!child) return Fail(child.error());
    kind = Extra::kSchema;
    out = *child;
    return Ok();
  }

  // The compiled `pattern` of `keyword`, shared with every other use of the same pattern.
  Result<std::shared_ptr<const Regex>> KeywordRegex(const Keywords& k, std::string_view keyword,
                                                    std::string_view pattern) {
    // Adds the keyword and location to a failure, which SharedRegex cannot know because its
    // entries belong to no particular schema.
    auto compiled = SharedRegex(pattern);
    if (!compiled) {
      return Invalid(k.where, fmt::format("{} {} is not a valid regular expression: {}", keyword,
                                          json::GoJsonQuote(pattern), compiled.error().message()));
    }
    return compiled;
  }

  // The pool's data, borrowed: it must outlive the compiler, and nothing else may append nodes
  // while the compiler is in use, or RollBack would drop the wrong ones.
  SchemaPoolData& data_;

 public:
  // Forgets what this compiler added, so that a failed compilation leaves no half-built nodes.
  void RollBack() {
    // Only this run's entries go; nodes from earlier compilations may be in use by a
    // CompiledSchema.
    for (const json::JsonValue* value : added_) data_.compiled.erase(value);
    // This run's nodes are the last ones in the deque, so cutting the tail removes exactly those:
    // with 10 nodes before and 4 added, 14 - 4 leaves the first 10 at their old addresses.
    data_.nodes.resize(data_.nodes.size() - added_.size());
  }

 private:
  // One entry per node created, in the order of creation.
  std::vector<const json::JsonValue*> added_;
};

// A chain of references that comes back to where it started never reaches a schema.
Status CheckReferenceCycles(const SchemaPoolData& data) {
  // Follows each chain at two speeds; in a loop the fast pointer meets the slow one, otherwise it
  // runs off the end. For A -> B -> A the pair goes from (A, A) to (B, A) and then (A, A), which
  // is reported. Only `ref` is followed, so a schema that recurs through "properties" or "items"
  // is fine.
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

// Shared because Compile passes it on to each CompiledSchema, together with a pointer to a node
// inside it.
SchemaPool::SchemaPool() : data_(std::make_shared<SchemaPoolData>()) {}
SchemaPool::~SchemaPool() = default;
SchemaPool::SchemaPool(SchemaPool&&) noexcept = default;
SchemaPool& SchemaPool::operator=(SchemaPool&&) noexcept = default;

Status SchemaPool::Add(std::string_view name, std::string_view text) {
  // Member order matters later: `properties` of a node follows it, so the parser is asked to keep
  // the order of the text.
  auto document = json::ParseJson(text, json::KeyOrder::kText);
  if (!document) return Fail(document.error());
  return Add(name, std::move(*document));
}

Status SchemaPool::Add(std::string_view name, json::JsonValue document) {
  // The name goes through the same resolution as the reference given to Compile, so both arrive at
  // the same spelling of the key. A fragment in the name is dropped.
  std::string key(WithoutFragment(ResolveReference("", name)));
  // Checked before anything is stored, so a refused name leaves the pool as it was.
  if (data_->index.contains(key)) {
    return Fail(fmt::format("schema {} is defined twice", key));
  }
  // From here on the document must neither move nor change: the index, and later the compiled
  // nodes, identify its parts by address.
  const json::JsonValue& stored = data_->documents.emplace_back(std::move(document));
  // The root can be found by its given name even if its "$id" says otherwise; IndexIds then adds
  // the "$id" as a second key.
  data_->index.emplace(key, SchemaLocation{&stored, key});
  return IndexIds(*data_, stored, key);
}

// May be called repeatedly on one pool. A schema that an earlier call compiled is found again by
// its address and gives the same node.
Result<CompiledSchema> SchemaPool::Compile(std::string_view ref) {
  Compiler compiler(*data_);
  auto root = compiler.CompileReference(ResolveReference("", ref));
  if (!root) {
    compiler.RollBack();
    return Fail(root.error());
  }
  // Has to wait until the compilation is over, as `ref` fields are filled in only when the
  // recursion unwinds. The nodes of a cycle must be rolled back too: the check covers the whole
  // pool and would otherwise fail every later call.
  if (auto s = CheckReferenceCycles(*data_); !s) {
    compiler.RollBack();
    return Fail(s.error());
  }
  return CompiledSchema(data_, *root);
}

}  // namespace orvctl::jsonschema
