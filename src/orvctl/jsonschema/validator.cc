// Evaluation of a compiled schema against a document. The order in which checks run, the score
// that picks the closest alternative of anyOf/oneOf/contains, and the paths of the findings are
// part of the output and must not be "simplified"; see Walk.

#include "orvctl/jsonschema/validator.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/core.h>

#include "orvctl/base/template_text.h"
#include "orvctl/base/utf8.h"
#include "orvctl/json/canonical_json.h"
#include "orvctl/jsonschema/schema_node.h"

namespace orvctl::jsonschema {

namespace {

// Deeper than this (counting every schema entered, also through "$ref") the document is refused
// rather than risking the stack; a reference loop that never consumes the document ends here too.
constexpr int kMaxDepth = 2000;

enum class Kind {
  kFalse,
  kRequired,
  kInvalidType,
  kAnyOf,
  kOneOf,
  kAllOf,
  kNot,
  kMissingDependency,
  kConst,
  kEnum,
  kNoAdditionalItems,
  kMinItems,
  kMaxItems,
  kUnique,
  kContains,
  kMinProperties,
  kMaxProperties,
  kAdditionalProperty,
  kInvalidPropertyName,
  kMinLength,
  kMaxLength,
  kPattern,
  kFormat,
  kMultipleOf,
  kMinimum,
  kExclusiveMinimum,
  kMaximum,
  kExclusiveMaximum,
  kThen,
  kElse,
};

// A finding before its description is written; most findings of failed alternatives are
// dropped, so the text is only built for those that are reported.
struct Finding {
  Kind kind;
  json::Location location;
  const SchemaNode* node;
  std::string_view arg;  // a key of the document or the schema, or a type name
  std::size_t i = 0;
  std::size_t j = 0;
};

struct Outcome {
  std::vector<Finding> findings;  // only when findings are collected
  std::size_t errors = 0;
  std::int64_t score = 0;

  bool valid() const { return errors == 0; }
  void Merge(Outcome&& other) {
    errors += other.errors;
    if (findings.empty()) {
      findings = std::move(other.findings);
    } else {
      findings.insert(findings.end(), std::make_move_iterator(other.findings.begin()),
                      std::make_move_iterator(other.findings.end()));
    }
    score += other.score;
  }
};

// A step of the path from the document's root, kept on the stack.
struct PathStep {
  const PathStep* parent;
  std::string_view key;
  std::size_t index;
  bool is_index;
};

// Whether `key` is named by "properties"; the names are few, and scanned like
// json::JsonValue::Find.
bool IsProperty(const ObjectRules& rules, std::string_view key) {
  if (rules.property_names.size() > 16) {
    return std::binary_search(rules.property_names.begin(), rules.property_names.end(), key);
  }
  for (const auto& name : rules.property_names) {
    if (name.size() == key.size() && name == key) return true;
  }
  return false;
}

json::Location LocationOf(const PathStep* path) {
  std::size_t depth = 0;
  for (const PathStep* p = path; p != nullptr; p = p->parent) ++depth;
  json::Location location(depth);
  for (const PathStep* p = path; p != nullptr; p = p->parent) {
    json::Step& step = location[--depth];
    if (p->is_index) {
      step = json::Step::Index(p->index);
    } else {
      step.key = p->key;
    }
  }
  return location;
}

// Whether the argument of a finding of this kind is a key of the object checked.
bool NamesAKey(Kind kind) {
  return kind == Kind::kRequired || kind == Kind::kAdditionalProperty ||
         kind == Kind::kInvalidPropertyName || kind == Kind::kMissingDependency;
}

bool IsIntegerLiteral(std::string_view literal) {
  if (literal.find_first_of(".eE") == std::string_view::npos) return true;
  auto d = json::Decimal::Parse(literal);
  return d && d->IsInteger();
}

// Code points of a string, which the reader has checked to be valid UTF-8.
std::int64_t CodePoints(std::string_view s) {
  return static_cast<std::int64_t>(base::Utf8CodePoints(s));
}

class Evaluation {
 public:
  bool too_deep() const { return too_deep_; }

  void Walk(const SchemaNode& node, const json::JsonValue& value, Outcome& out,
            const PathStep* path) {
    if (too_deep_ || failed_) return;
    if (depth_ >= kMaxDepth) {
      too_deep_ = true;
      return;
    }
    ++depth_;
    WalkNode(node, value, out, path);
    --depth_;
  }

 private:
  Outcome Sub(const SchemaNode& node, const json::JsonValue& value, const PathStep* path) {
    Outcome out;
    Walk(node, value, out, path);
    return out;
  }

  // Whether `value` satisfies `node`; the walk stops at the first error. Enough for not, if, and
  // for finding the alternative of anyOf/oneOf/contains that holds, which spares computing the
  // scores of the others whenever one holds.
  bool Holds(const SchemaNode& node, const json::JsonValue& value, const PathStep* path) {
    // Also when already looking for a verdict: this is then a nested question, asked apart.
    Mode saved_mode = mode_;
    bool saved_failed = failed_;
    mode_ = Mode::kVerdict;
    failed_ = false;
    Outcome out;
    Walk(node, value, out, path);
    mode_ = saved_mode;
    failed_ = saved_failed;
    return out.valid();
  }

  // Sub without findings: errors and score only. When no alternative holds, they are all probed
  // this way, and only the one that gets reported is walked again for its findings.
  Outcome Probe(const SchemaNode& node, const json::JsonValue& value, const PathStep* path) {
    Mode saved_mode = mode_;
    mode_ = Mode::kScore;
    Outcome out = Sub(node, value, path);
    mode_ = saved_mode;
    return out;
  }

  // The outcome of the reported alternative, with its findings when they are collected.
  Outcome Report(const SchemaNode& node, const json::JsonValue& value, const PathStep* path,
                 Outcome&& probed) {
    return mode_ == Mode::kCollect ? Sub(node, value, path) : std::move(probed);
  }

  void Add(Outcome& out, Kind kind, const PathStep* path, const SchemaNode& node,
           std::string_view arg = {}, std::size_t i = 0, std::size_t j = 0) {
    if (mode_ == Mode::kCollect) {
      out.findings.push_back(Finding{kind, LocationOf(path), &node, arg, i, j});
    } else if (mode_ == Mode::kVerdict) {
      failed_ = true;
    }
    ++out.errors;
    out.score -= 2;
  }

  // Per schema and value: boolean schema, $ref, the type gate, then the checks of the value's
  // type in a fixed order; an object's "properties" come last.
  void WalkNode(const SchemaNode& node, const json::JsonValue& value, Outcome& out,
                const PathStep* path) {
    if (node.boolean) {
      if (!*node.boolean) Add(out, Kind::kFalse, path, node);
      return;
    }
    if (node.ref != nullptr) {
      Walk(*node.ref, value, out, path);
      return;
    }
    if (node.types != 0) {
      std::string_view given;
      bool allowed = false;
      switch (value.type()) {
        case json::JsonType::kNull:
          allowed = node.types & kTypeNull;
          given = "null";
          break;
        case json::JsonType::kBoolean:
          allowed = node.types & kTypeBoolean;
          given = "boolean";
          break;
        case json::JsonType::kNumber: {
          bool integer = IsIntegerLiteral(value.number());
          allowed = (node.types & kTypeNumber) || (integer && (node.types & kTypeInteger));
          given = integer ? "integer" : "number";
          break;
        }
        case json::JsonType::kString:
          allowed = node.types & kTypeString;
          given = "string";
          break;
        case json::JsonType::kArray:
          allowed = node.types & kTypeArray;
          given = "array";
          break;
        case json::JsonType::kObject:
          allowed = node.types & kTypeObject;
          given = "object";
          break;
      }
      if (!allowed) {
        Add(out, Kind::kInvalidType, path, node, given);
        return;
      }
    }
    switch (value.type()) {
      case json::JsonType::kNull:
      case json::JsonType::kBoolean:
        Combinations(node, value, out, path);
        Common(node, value, out, path);
        break;
      case json::JsonType::kNumber:
        Combinations(node, value, out, path);
        Number(node, value, out, path);
        Common(node, value, out, path);
        break;
      case json::JsonType::kString:
        Combinations(node, value, out, path);
        Common(node, value, out, path);
        String(node, value, out, path);
        break;
      case json::JsonType::kArray:
        Combinations(node, value, out, path);
        Array(node, value, out, path);
        Common(node, value, out, path);
        break;
      case json::JsonType::kObject:
        if (mode_ == Mode::kVerdict && node.object &&
            FailsOnValueProperty(*node.object, value, out, path)) {
          return;
        }
        Combinations(node, value, out, path);
        Object(node, value, out, path);
        Common(node, value, out, path);
        if (node.object) {
          for (const auto& property : node.object->properties) {
            const json::JsonValue* member = value.Find(property.name);
            if (member == nullptr) continue;
            PathStep step{path, property.name, 0, false};
            Walk(*property.schema, *member, out, &step);
          }
        }
        break;
    }
    out.score += 1;
  }

  // A verdict depends on no order of the checks. A property held to a constant or to a list of
  // values, as the kind of a step is, is looked at first then: it settles at once most of the
  // alternatives of an anyOf that do not hold. Only scalar members and schemas without
  // combinations are taken, so the look is short and goes no deeper than the walk would.
  bool FailsOnValueProperty(const ObjectRules& o, const json::JsonValue& value, Outcome& out,
                            const PathStep* path) {
    for (const auto& property : o.properties) {
      const SchemaNode* schema = property.schema;
      while (schema->ref != nullptr) schema = schema->ref;
      if (!schema->value || schema->combinations) continue;
      const json::JsonValue* member = value.Find(property.name);
      if (member == nullptr || member->is_object() || member->is_array()) continue;
      PathStep step{path, property.name, 0, false};
      Walk(*property.schema, *member, out, &step);
      if (failed_ || too_deep_) return true;
    }
    return false;
  }

  // Whether `value` certainly fails `branch` (an alternative of anyOf or oneOf), seen without a
  // walk: it is an object and a scalar member of it is not the constant, or none of the values,
  // that the branch's "properties" hold it to. Alternatives told apart by such a member, as step
  // kinds are, are mostly passed over this way.
  bool RuledOut(const SchemaNode& branch, const json::JsonValue& value) {
    const SchemaNode* node = &branch;
    while (node->ref != nullptr) node = node->ref;
    if (node->boolean || !node->object || !value.is_object()) return false;
    for (const auto& property : node->object->properties) {
      const SchemaNode* schema = property.schema;
      while (schema->ref != nullptr) schema = schema->ref;
      if (schema->boolean || !schema->value) continue;
      const json::JsonValue* member = value.Find(property.name);
      if (member == nullptr || member->is_object() || member->is_array()) continue;
      const ValueRules& rules = *schema->value;
      const std::string& canonical = CanonicalOf(*member);
      if (rules.const_value && canonical != *rules.const_value) return true;
      if (!rules.enum_values.empty() &&
          std::find(rules.enum_values.begin(), rules.enum_values.end(), canonical) ==
              rules.enum_values.end()) {
        return true;
      }
    }
    return false;
  }

  // The canonical form of `value`. The value compared last is often compared again, by the next
  // alternative of an anyOf: its form is kept, in one buffer that stops growing.
  const std::string& CanonicalOf(const json::JsonValue& value) {
    if (canonical_of_ != &value) {
      canonical_.clear();
      json::AppendCanonicalJson(canonical_, value);
      canonical_of_ = &value;
    }
    return canonical_;
  }

  // anyOf, oneOf, allOf, not, dependencies, if/then/else.
  void Combinations(const SchemaNode& node, const json::JsonValue& value, Outcome& out,
                    const PathStep* path) {
    if (node.combinations) Combine(node, *node.combinations, value, out, path);
    out.score += 1;
  }

  void Combine(const SchemaNode& node, const struct Combinations& c, const json::JsonValue& value,
               Outcome& out, const PathStep* path) {
    if (!c.any_of.empty()) {
      bool matched = false;
      for (const SchemaNode* branch : c.any_of) {
        if (!RuledOut(*branch, value) && Holds(*branch, value, path)) {
          matched = true;
          break;
        }
      }
      if (!matched) {
        Add(out, Kind::kAnyOf, path, node);
        MergeClosest(c.any_of, value, out, path);
      }
    }

    if (!c.one_of.empty()) {
      int matched = 0;
      for (const SchemaNode* branch : c.one_of) {
        if (!RuledOut(*branch, value) && Holds(*branch, value, path)) ++matched;
      }
      if (matched != 1) {
        Add(out, Kind::kOneOf, path, node);
        if (matched == 0) MergeClosest(c.one_of, value, out, path);
      }
    }

    if (!c.all_of.empty()) {
      bool all = true;
      for (const SchemaNode* branch : c.all_of) {
        Outcome result = Sub(*branch, value, path);
        all = all && result.valid();
        out.Merge(std::move(result));
      }
      if (!all) Add(out, Kind::kAllOf, path, node);
    }

    if (c.not_schema != nullptr && Holds(*c.not_schema, value, path)) {
      Add(out, Kind::kNot, path, node);
    }

    if (!c.dependencies.empty() && value.is_object()) {
      for (const auto& [key, member] : value.members()) {
        auto rule = std::lower_bound(
            c.dependencies.begin(), c.dependencies.end(), key,
            [](const DependencyRule& r, const std::string& k) { return r.key < k; });
        if (rule == c.dependencies.end() || rule->key != key) continue;
        if (rule->schema != nullptr) {
          Walk(*rule->schema, value, out, path);
          continue;
        }
        for (const auto& name : rule->names) {
          if (value.Find(name) == nullptr) Add(out, Kind::kMissingDependency, path, node, name);
        }
      }
    }

    if (c.if_schema != nullptr) {
      bool condition = Holds(*c.if_schema, value, path);
      const SchemaNode* branch = condition ? c.then_schema : c.else_schema;
      if (branch != nullptr) {
        Outcome result = Sub(*branch, value, path);
        if (!result.valid()) {
          Add(out, condition ? Kind::kThen : Kind::kElse, path, node);
          out.Merge(std::move(result));
        }
      }
    }
  }

  // const and enum, compared by canonical JSON.
  void Common(const SchemaNode& node, const json::JsonValue& value, Outcome& out,
              const PathStep* path) {
    if (node.value) {
      const ValueRules& v = *node.value;
      const std::string& canonical = CanonicalOf(value);
      if (v.const_value && canonical != *v.const_value) {
        Add(out, Kind::kConst, path, node);
      }
      if (!v.enum_values.empty()) {
        bool found = false;
        for (const auto& allowed : v.enum_values) found = found || allowed == canonical;
        if (!found) Add(out, Kind::kEnum, path, node);
      }
    }
    out.score += 1;
  }

  void Number(const SchemaNode& node, const json::JsonValue& value, Outcome& out,
              const PathStep* path) {
    if (node.number) {
      const NumberRules& n = *node.number;
      auto number = json::Decimal::Parse(value.number());
      if (number) {
        if (n.multiple_of && !number->IsMultipleOf(n.multiple_of->value)) {
          Add(out, Kind::kMultipleOf, path, node);
        }
        if (n.maximum && number->Compare(n.maximum->value) > 0) {
          Add(out, Kind::kMaximum, path, node);
        }
        if (n.exclusive_maximum && number->Compare(n.exclusive_maximum->value) >= 0) {
          Add(out, Kind::kExclusiveMaximum, path, node);
        }
        if (n.minimum && number->Compare(n.minimum->value) < 0) {
          Add(out, Kind::kMinimum, path, node);
        }
        if (n.exclusive_minimum && number->Compare(n.exclusive_minimum->value) <= 0) {
          Add(out, Kind::kExclusiveMinimum, path, node);
        }
      }
    }
    // A checked format never fits a number.
    if (node.format && node.format->check != nullptr) Add(out, Kind::kFormat, path, node);
    out.score += 1;
  }

  void String(const SchemaNode& node, const json::JsonValue& value, Outcome& out,
              const PathStep* path) {
    const std::string& text = value.string();
    if (node.string) {
      const StringRules& t = *node.string;
      if (t.min_length || t.max_length) {
        std::int64_t length = CodePoints(text);
        if (t.min_length && length < *t.min_length) Add(out, Kind::kMinLength, path, node);
        if (t.max_length && length > *t.max_length) Add(out, Kind::kMaxLength, path, node);
      }
      if (t.pattern && !t.pattern->Search(text)) Add(out, Kind::kPattern, path, node);
    }
    if (node.format && node.format->check != nullptr && !node.format->check(text)) {
      Add(out, Kind::kFormat, path, node);
    }
    out.score += 1;
  }

  void Array(const SchemaNode& node, const json::JsonValue& value, Outcome& out,
             const PathStep* path) {
    if (node.array) ArrayChecks(node, *node.array, value, out, path);
    out.score += 1;
  }

  void ArrayChecks(const SchemaNode& node, const ArrayRules& a, const json::JsonValue& value,
                   Outcome& out, const PathStep* path) {
    const auto& items = value.array();
    auto at = [&](std::size_t i) { return PathStep{path, {}, i, true}; };
    if (!a.items_tuple && !a.items.empty()) {
      for (std::size_t i = 0; i < items.size(); ++i) {
        PathStep step = at(i);
        out.Merge(Sub(*a.items[0], items[i], &step));
      }
    } else if (a.items_tuple) {
      std::size_t positional = std::min(a.items.size(), items.size());
      for (std::size_t i = 0; i < positional; ++i) {
        PathStep step = at(i);
        out.Merge(Sub(*a.items[i], items[i], &step));
      }
      if (items.size() > a.items.size()) {
        if (a.additional_items == Extra::kForbidden) {
          Add(out, Kind::kNoAdditionalItems, path, node);
        } else if (a.additional_items == Extra::kSchema) {
          for (std::size_t i = a.items.size(); i < items.size(); ++i) {
            PathStep step = at(i);
            out.Merge(Sub(*a.additional_items_schema, items[i], &step));
          }
        }
      }
    }
    auto count = static_cast<std::int64_t>(items.size());
    if (a.min_items && count < *a.min_items) Add(out, Kind::kMinItems, path, node);
    if (a.max_items && count > *a.max_items) Add(out, Kind::kMaxItems, path, node);
    if (a.unique_items) {
      // Each repeat is reported against the most recent earlier equal element.
      std::unordered_map<std::string, std::size_t> seen;
      for (std::size_t j = 0; j < items.size(); ++j) {
        auto [it, inserted] = seen.try_emplace(json::CanonicalJson(items[j]), j);
        if (!inserted) {
          Add(out, Kind::kUnique, path, node, {}, it->second, j);
          it->second = j;
        }
      }
    }
    if (a.contains != nullptr) {
      bool matched = false;
      for (std::size_t i = 0; i < items.size() && !matched; ++i) {
        PathStep step = at(i);
        matched = Holds(*a.contains, items[i], &step);
      }
      if (!matched) {
        Add(out, Kind::kContains, path, node);
        // The closest element: the highest score, the earliest of equal ones.
        if (mode_ != Mode::kVerdict && !items.empty()) {
          std::size_t best_item = 0;
          Outcome best;
          for (std::size_t i = 0; i < items.size(); ++i) {
            PathStep step = at(i);
            Outcome result = Probe(*a.contains, items[i], &step);
            if (i == 0 || result.score > best.score) {
              best_item = i;
              best = std::move(result);
            }
          }
          PathStep step = at(best_item);
          out.Merge(Report(*a.contains, items[best_item], &step, std::move(best)));
        }
      }
    }
  }

  void Object(const SchemaNode& node, const json::JsonValue& value, Outcome& out,
              const PathStep* path) {
    if (node.object) ObjectChecks(node, *node.object, value, out, path);
    out.score += 1;
  }

  void ObjectChecks(const SchemaNode& node, const ObjectRules& o, const json::JsonValue& value,
                    Outcome& out, const PathStep* path) {
    const auto& members = value.members();
    auto count = static_cast<std::int64_t>(members.size());
    if (o.min_properties && count < *o.min_properties) {
      Add(out, Kind::kMinProperties, path, node);
    }
    if (o.max_properties && count > *o.max_properties) {
      Add(out, Kind::kMaxProperties, path, node);
    }
    for (const auto& name : o.required) {
      if (value.Find(name) != nullptr) {
        out.score += 1;
      } else {
        Add(out, Kind::kRequired, path, node, name);
      }
    }
    // Keys in byte order (documents are parsed sorted).
    for (const auto& [key, member] : members) {
      PathStep step{path, key, 0, false};
      bool pattern_matched = false;
      for (const auto& rule : o.pattern_properties) {
        if (!rule.regex->Search(key)) continue;
        pattern_matched = true;
        out.Merge(Sub(*rule.schema, member, &step));
      }
      if (pattern_matched) out.score += 1;
      if (pattern_matched || o.additional_properties == Extra::kAllowed) continue;
      if (IsProperty(o, key)) continue;
      if (o.additional_properties == Extra::kForbidden) {
        Add(out, Kind::kAdditionalProperty, path, node, key);
      } else {
        out.Merge(Sub(*o.additional_properties_schema, member, &step));
      }
    }
    if (o.property_name_schema != nullptr) {
      for (const auto& [key, member] : members) {
        Outcome result = Sub(*o.property_name_schema, json::JsonValue::String(key), path);
        canonical_of_ = nullptr;  // the name's value is gone; another may take its place
        if (!result.valid()) {
          Add(out, Kind::kInvalidPropertyName, path, node, key);
          out.Merge(std::move(result));
        }
      }
    }
  }

  // kCollect: findings with their texts; kScore: errors and score only; kVerdict: stop at the
  // first error.
  enum class Mode { kCollect, kScore, kVerdict };

  // After an anyOf/oneOf in which no alternative holds: merges the closest one (the highest score,
  // the earliest of equal scores). A verdict needs nothing more.
  void MergeClosest(const std::vector<const SchemaNode*>& branches, const json::JsonValue& value,
                    Outcome& out, const PathStep* path) {
    if (mode_ == Mode::kVerdict) return;
    const SchemaNode* best_branch = nullptr;
    Outcome best;
    for (const SchemaNode* branch : branches) {
      Outcome result = Probe(*branch, value, path);
      if (best_branch == nullptr || result.score > best.score) {
        best_branch = branch;
        best = std::move(result);
      }
    }
    out.Merge(Report(*best_branch, value, path, std::move(best)));
  }

  int depth_ = 0;
  bool too_deep_ = false;
  Mode mode_ = Mode::kCollect;
  bool failed_ = false;  // kVerdict: an error was found
  std::string canonical_;
  const json::JsonValue* canonical_of_ = nullptr;  // the value canonical_ holds the form of
};

// Fills the {{.name}} places of a message template; an unknown name gives the empty text.
std::string Fill(std::string_view message,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  auto filled = base::FillTemplate(message, [&](std::string_view action) -> Result<std::string> {
    std::string out;
    for (const auto& [key, value] : values) {
      if ("." + std::string(key) == action) out += value;
    }
    return out;
  });
  // The messages are this file's constants, all well formed.
  return filled ? std::move(*filled) : std::string(message);
}

std::string Describe(const Finding& f) {
  const SchemaNode& n = *f.node;
  switch (f.kind) {
    case Kind::kFalse:
      return "False always fails validation";
    case Kind::kRequired:
      return Fill("{{.property}} is required", {{"property", f.arg}});
    case Kind::kInvalidType:
      return Fill("Invalid type. Expected: {{.expected}}, given: {{.given}}",
                  {{"expected", n.expected}, {"given", f.arg}});
    case Kind::kAnyOf:
      return "Must validate at least one schema (anyOf)";
    case Kind::kOneOf:
      return "Must validate one and only one schema (oneOf)";
    case Kind::kAllOf:
      return "Must validate all the schemas (allOf)";
    case Kind::kNot:
      return "Must not validate the schema (not)";
    case Kind::kMissingDependency:
      return Fill("Has a dependency on {{.dependency}}", {{"dependency", f.arg}});
    case Kind::kConst:
      return Fill("{{.field}} does not match: {{.allowed}}",
                  {{"field", json::LocationText(f.location)}, {"allowed", *n.value->const_value}});
    case Kind::kEnum:
      return Fill("{{.field}} must be one of the following: {{.allowed}}",
                  {{"field", json::LocationText(f.location)}, {"allowed", n.value->enum_text}});
    case Kind::kNoAdditionalItems:
      return "No additional items allowed on array";
    case Kind::kMinItems:
      return Fill("Array must have at least {{.min}} items",
                  {{"min", std::to_string(*n.array->min_items)}});
    case Kind::kMaxItems:
      return Fill("Array must have at most {{.max}} items",
                  {{"max", std::to_string(*n.array->max_items)}});
    case Kind::kUnique:
      return Fill("{{.type}} items[{{.i}},{{.j}}] must be unique",
                  {{"type", "array"}, {"i", std::to_string(f.i)}, {"j", std::to_string(f.j)}});
    case Kind::kContains:
      return "At least one of the items must match";
    case Kind::kMinProperties:
      return Fill("Must have at least {{.min}} properties",
                  {{"min", std::to_string(*n.object->min_properties)}});
    case Kind::kMaxProperties:
      return Fill("Must have at most {{.max}} properties",
                  {{"max", std::to_string(*n.object->max_properties)}});
    case Kind::kAdditionalProperty:
      return Fill("Additional property {{.property}} is not allowed", {{"property", f.arg}});
    case Kind::kInvalidPropertyName:
      return Fill("Property name of \"{{.property}}\" does not match", {{"property", f.arg}});
    case Kind::kMinLength:
      return Fill("String length must be greater than or equal to {{.min}}",
                  {{"min", std::to_string(*n.string->min_length)}});
    case Kind::kMaxLength:
      return Fill("String length must be less than or equal to {{.max}}",
                  {{"max", std::to_string(*n.string->max_length)}});
    case Kind::kPattern:
      return Fill("Does not match pattern '{{.pattern}}'",
                  {{"pattern", n.string->pattern->pattern()}});
    case Kind::kFormat:
      return Fill("Does not match format '{{.format}}'", {{"format", n.format->name}});
    case Kind::kMultipleOf:
      return Fill("Must be a multiple of {{.multiple}}",
                  {{"multiple", n.number->multiple_of->text}});
    case Kind::kMinimum:
      return Fill("Must be greater than or equal to {{.min}}", {{"min", n.number->minimum->text}});
    case Kind::kExclusiveMinimum:
      return Fill("Must be greater than {{.min}}", {{"min", n.number->exclusive_minimum->text}});
    case Kind::kMaximum:
      return Fill("Must be less than or equal to {{.max}}", {{"max", n.number->maximum->text}});
    case Kind::kExclusiveMaximum:
      return Fill("Must be less than {{.max}}", {{"max", n.number->exclusive_maximum->text}});
    case Kind::kThen:
      return "Must validate \"then\" as \"if\" was valid";
    case Kind::kElse:
      return "Must validate \"else\" as \"if\" was not valid";
  }
  return "unknown violation";
}

}  // namespace

Result<std::vector<Violation>> CompiledSchema::Validate(const json::JsonValue& document) const {
  Evaluation evaluation;
  Outcome outcome;
  evaluation.Walk(*root_, document, outcome, nullptr);
  if (evaluation.too_deep()) {
    return Fail(fmt::format("the document nests deeper than {} levels", kMaxDepth));
  }
  std::vector<Violation> violations;
  violations.reserve(outcome.findings.size());
  for (auto& finding : outcome.findings) {
    std::string description = Describe(finding);
    std::optional<std::string> key;
    if (NamesAKey(finding.kind)) key.emplace(finding.arg);
    violations.push_back(
        Violation{std::move(finding.location), std::move(key), std::move(description)});
  }
  return violations;
}

Result<std::vector<Violation>> CompiledSchema::ValidateJson(std::string_view json) const {
  auto document = json::ParseJson(json, json::KeyOrder::kSorted);
  if (!document) return Fail(document.error());
  return Validate(*document);
}

}  // namespace orvctl::jsonschema
