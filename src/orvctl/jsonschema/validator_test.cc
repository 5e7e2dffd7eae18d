/*
 * Checks the schema validator from the outside, through SchemaPool and CompiledSchema, by the
 * exact violations it returns. Most tests are tables: RunTable passes each row's schema and
 * document to Check, which registers, compiles and validates in a fresh pool and flattens the
 * result to text lines. The tests on references, duplicate names, lifetime and steps drive a pool
 * by hand, because they need several documents, failures or fields that the flattened lines lose.
 * Wording and order of the findings are part of what is compared, so a change to either in the
 * validator shows up here.
 */
#include "orvctl/jsonschema/validator.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvctl::jsonschema {
namespace {

using Lines = std::vector<std::string>;

// The violations of `document` against `schema`, as "field: description" lines.
Lines Check(std::string_view schema, std::string_view document) {
  // A pool of its own for each call lets the same name be registered again; in a shared pool the
  // second Add would be refused as a duplicate.
  SchemaPool pool;
  auto added = pool.Add("test.json", schema);
  // The streamed part of a gtest assertion runs only on failure, so error() is read only when
  // there is no value.
  EXPECT_TRUE(added.has_value()) << added.error().message();
  auto compiled = pool.Compile("test.json");
  EXPECT_TRUE(compiled.has_value()) << compiled.error().message();
  // Check returns a value, so the ASSERT macros, which need a void function, can't be used here.
  // EXPECT carries on after a failure, and this return keeps the dereference below from touching
  // an empty result; the placeholder line then also fails the caller's comparison.
  if (!compiled) return {"(compile error)"};
  auto violations = compiled->ValidateJson(document);
  EXPECT_TRUE(violations.has_value()) << violations.error().message();
  if (!violations) return {"(validation error)"};
  Lines lines;
  // Only location text and description survive. The key is dropped and "a" then "b" looks the same
  // as one step "a.b", so tests that care about these compare Violation objects instead.
  for (const auto& v : *violations) lines.push_back(v.Field() + ": " + v.description);
  return lines;
}

// The views don't own their text: rows must be built from string literals or other storage that
// outlives the RunTable call. An empty want means the document is valid.
struct Case {
  std::string_view name;
  std::string_view schema;
  std::string_view document;
  Lines want;
};

// Joins two schema texts as the branches of an anyOf, in argument order, which lets a test swap
// them. The arguments must be JSON already; nothing is quoted or escaped.
std::string AnyOf(std::string_view first, std::string_view second) {
  return std::string(R"({"anyOf": [)") + std::string(first) + ", " + std::string(second) + "]}";
}

void RunTable(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // Adds the row's name to failures raised in this iteration; without it they would all point at
    // the same line below.
    SCOPED_TRACE(c.name);
    // Compares whole vectors, so a missing, extra or reordered line fails the row. A mismatch
    // doesn't stop the loop, and later rows still run.
    EXPECT_EQ(Check(c.schema, c.document), c.want);
  }
}

// Numbers are classed and printed by value, not by spelling: 1.0 is an integer, 1.50 prints as
// 1.5, 1e2 as 100, 1e6 as 1e+06 and 0.00001 as 1e-05. Values inside messages are JSON with sorted
// keys and "<" escaped. The summary line comes before the branch's findings for anyOf, but after
// them for allOf.
TEST(Validator, DescriptionTemplates) {
  // In uniqueItems an item is paired with its latest equal predecessor: "a" at 0, 1 and 3 gives
  // [0,1] and [1,3], not [0,3], and 1 equals 1.0. A failed contains adds the findings of the
  // closest item: in [1, "a"] the string has the right type and is only too short, so index 1 is
  // shown. "éé" is two code points but four bytes in UTF-8, so counting bytes would wrongly
  // satisfy minLength 3.
  RunTable({
      {"false schema",
       R"({"properties": {"a": false}})",
       R"({"a": 1})",
       {"a: False always fails validation"}},
      {"required", R"({"required": ["a", "b"]})", R"({"b": 1})", {"(root): a is required"}},
      {"type, integral literal",
       R"({"type": "string"})",
       "1.0",
       {"(root): Invalid type. Expected: string, given: integer"}},
      {"type list",
       R"({"type": ["string", "null"]})",
       "1.5",
       {"(root): Invalid type. Expected: [string,null], given: number"}},
      {"type null",
       R"({"type": "object"})",
       "null",
       {"(root): Invalid type. Expected: object, given: null"}},
      {"anyOf",
       R"({"anyOf": [{"type": "string"}, {"type": "boolean"}]})",
       "1",
       {"(root): Must validate at least one schema (anyOf)",
        "(root): Invalid type. Expected: string, given: integer"}},
      {"oneOf, two hold",
       R"({"oneOf": [{"type": "integer"}, {"minimum": 0}]})",
       "1",
       {"(root): Must validate one and only one schema (oneOf)"}},
      {"allOf",
       R"({"allOf": [{"type": "string"}, {"maxLength": 1}]})",
       R"("ab")",
       {"(root): String length must be less than or equal to 1",
        "(root): Must validate all the schemas (allOf)"}},
      {"not",
       R"({"not": {"type": "string"}})",
       R"("a")",
       {"(root): Must not validate the schema (not)"}},
      {"dependencies",
       R"({"dependencies": {"a": ["b", "c"]}})",
       R"({"a": 1})",
       {"(root): Has a dependency on b", "(root): Has a dependency on c"}},
      {"const",
       R"({"properties": {"m": {"const": 1.50}}})",
       R"({"m": 2})",
       {"m: m does not match: 1.5"}},
      {"enum",
       R"({"enum": ["a<b", 1e2, {"y": 1, "x": null}]})",
       "true",
       {R"((root): (root) must be one of the following: "a\u003cb", 100, {"x":null,"y":1})"}},
      {"additionalItems",
       R"({"items": [{}], "additionalItems": false})",
       "[1, 2]",
       {"(root): No additional items allowed on array"}},
      {"minItems", R"({"minItems": 2})", "[1]", {"(root): Array must have at least 2 items"}},
      {"maxItems", R"({"maxItems": 0})", "[1]", {"(root): Array must have at most 0 items"}},
      {"uniqueItems",
       R"({"uniqueItems": true})",
       R"(["a", "a", 1, "a", 1.0])",
       {"(root): array items[0,1] must be unique", "(root): array items[1,3] must be unique",
        "(root): array items[2,4] must be unique"}},
      {"contains",
       R"({"contains": {"type": "string", "minLength": 2}})",
       R"([1, "a"])",
       {"(root): At least one of the items must match",
        "1: String length must be greater than or equal to 2"}},
      {"contains, empty array",
       R"({"contains": {}})",
       "[]",
       {"(root): At least one of the items must match"}},
      {"minProperties",
       R"({"minProperties": 1})",
       "{}",
       {"(root): Must have at least 1 properties"}},
      {"maxProperties",
       R"({"maxProperties": 1})",
       R"({"a": 1, "b": 2})",
       {"(root): Must have at most 1 properties"}},
      {"additionalProperties false, keys in byte order",
       R"({"properties": {"a": {}}, "additionalProperties": false})",
       R"({"c": 1, "a": 1, "B": 2})",
       {"(root): Additional property B is not allowed",
        "(root): Additional property c is not allowed"}},
      {"propertyNames",
       R"({"propertyNames": {"maxLength": 2}})",
       R"({"abc": 1})",
       {"(root): Property name of \"abc\" does not match",
        "(root): String length must be less than or equal to 2"}},
      {"minLength counts code points",
       R"({"minLength": 3})",
       R"("éé")",
       {"(root): String length must be greater than or equal to 3"}},
      {"maxLength",
       R"({"maxLength": 1})",
       R"("ab")",
       {"(root): String length must be less than or equal to 1"}},
      {"pattern", R"({"pattern": "^a+$"})", R"("ba")", {"(root): Does not match pattern '^a+$'"}},
      {"format",
       R"({"format": "date"})",
       R"("2024-02-30")",
       {"(root): Does not match format 'date'"}},
      {"multipleOf", R"({"multipleOf": 0.1})", "0.35", {"(root): Must be a multiple of 0.1"}},
      {"minimum", R"({"minimum": 1e6})", "5", {"(root): Must be greater than or equal to 1e+06"}},
      {"exclusiveMinimum", R"({"exclusiveMinimum": 5})", "5", {"(root): Must be greater than 5"}},
      {"maximum", R"({"maximum": 0.00001})", "1", {"(root): Must be less than or equal to 1e-05"}},
      {"exclusiveMaximum",
       R"({"exclusiveMaximum": 1.50})",
       "1.5",
       {"(root): Must be less than 1.5"}},
      {"then",
       R"({"if": {"type": "integer"}, "then": {"minimum": 10}, "else": {"maxLength": 1}})",
       "5",
       {"(root): Must validate \"then\" as \"if\" was valid",
        "(root): Must be greater than or equal to 10"}},
      {"else",
       R"({"if": {"type": "integer"}, "then": {"minimum": 10}, "else": {"maxLength": 1}})",
       R"("ab")",
       {"(root): Must validate \"else\" as \"if\" was not valid",
        "(root): String length must be less than or equal to 1"}},
  });
}

// An empty result has to come from the rule named in the row. For "if without then", 1 satisfies
// the condition and there is no "then" to apply; the "else", which 1 would fail, must be left
// alone.
TEST(Validator, PassesWhatHolds) {
  // multipleOf can't rely on plain double division, where 0.3 / 0.1 gives 2.9999999999999996.
  // enum, in contrast, does compare as doubles: 9007199254740993 is 2^53 + 1, which rounds to 2^53
  // and so equals the listed 9007199254740992.
  RunTable({
      {"integral literal is an integer", R"({"type": "integer"})", "1e3", {}},
      {"exact multipleOf", R"({"multipleOf": 0.1})", "0.3", {}},
      {"unanchored pattern", R"({"pattern": "xa+"})", R"("bxaab")", {}},
      {"unknown format", R"({"format": "color"})", R"("red")", {}},
      {"format ignores booleans", R"({"format": "date"})", "true", {}},
      {"keywords of other types", R"({"required": ["a"], "minLength": 3})", "null", {}},
      {"if without then", R"({"if": {"type": "integer"}, "else": {"type": "string"}})", "1", {}},
      {"enum compares as float64", R"({"enum": [1, 9007199254740992]})", "9007199254740993", {}},
      {"anyOf stops at the first match", R"({"anyOf": [{}, {"type": "string"}]})", "1", {}},
  });
}

// Numbers are not skipped by format as booleans are: 5 fails "date-time", while true passes "date"
// in the table above. An unknown format name passes its string.
TEST(Validator, AKnownFormatFailsEveryNumber) {
  EXPECT_EQ(Check(R"({"format": "date-time"})", "5"),
            Lines{"(root): Does not match format 'date-time'"});
}

// The place of enum depends on the type of the value: after the additional-property check for
// objects, before length and pattern for strings, after the bounds for numbers. Merging these
// paths into one order would change the output.
TEST(Validator, EvaluationOrder) {
  // In the first row [] also fails the anyOf and the enum, yet only the type is reported, so a
  // mismatch ends the checks on that value. "properties" follows the schema's text, z before a,
  // although the document and byte order both put a first; the parsed schema must therefore keep
  // its key order.
  RunTable({
      {"a type mismatch is the only finding",
       R"({"type": "object", "required": ["a"], "anyOf": [{"type": "string"}], "enum": [1]})",
       "[]",
       {"(root): Invalid type. Expected: object, given: array"}},
      {"object: combinations, required, additional, enum, then properties",
       R"({"properties": {"b": {"type": "string"}}, "additionalProperties": false,
           "enum": [{}], "required": ["a"], "anyOf": [{"required": ["z"]}]})",
       R"({"b": 1, "c": 1})",
       {"(root): Must validate at least one schema (anyOf)", "(root): z is required",
        "(root): a is required", "(root): Additional property c is not allowed",
        "(root): (root) must be one of the following: {}",
        "b: Invalid type. Expected: string, given: integer"}},
      {"string: combinations, enum, then length and pattern",
       R"({"minLength": 5, "pattern": "^x", "enum": ["zz"], "allOf": [{"maxLength": 1}]})",
       R"("ab")",
       {"(root): String length must be less than or equal to 1",
        "(root): Must validate all the schemas (allOf)",
        R"((root): (root) must be one of the following: "zz")",
        "(root): String length must be greater than or equal to 5",
        "(root): Does not match pattern '^x'"}},
      {"number: bounds before enum",
       R"({"enum": [7], "maximum": 1, "multipleOf": 2})",
       "3",
       {"(root): Must be a multiple of 2", "(root): Must be less than or equal to 1",
        "(root): (root) must be one of the following: 7"}},
      {"array: items before counts",
       R"({"items": {"type": "string"}, "minItems": 3})",
       "[1]",
       {"0: Invalid type. Expected: string, given: integer",
        "(root): Array must have at least 3 items"}},
      {"properties in schema order",
       R"({"properties": {"z": {"type": "string"}, "a": {"type": "string"}}})",
       R"({"a": 1, "z": 1})",
       {"z: Invalid type. Expected: string, given: integer",
        "a: Invalid type. Expected: string, given: integer"}},
      {"patternProperties and additionalProperties",
       R"({"patternProperties": {"^x": {"type": "string"}}, "additionalProperties": {"type": "boolean"}})",
       R"({"xa": 1, "b": 1})",
       {"b: Invalid type. Expected: boolean, given: integer",
        "xa: Invalid type. Expected: string, given: integer"}},
  });
}

// When no branch holds, only the findings of the best-scoring one follow the summary line, and
// those of the others are discarded.
TEST(Validator, ClosestAlternative) {
  // The second branch finds three of four keys (score 5); the first finds its key but the value
  // has the wrong type (score 3).
  constexpr std::string_view kTyped =
      R"({"type": "object", "required": ["x"], "properties": {"x": {"type": "string"}}})";
  // Against the document below only d is missing, so this branch contributes a single line when it
  // wins.
  constexpr std::string_view kFour = R"({"type": "object", "required": ["a", "b", "c", "d"]})";
  // x satisfies the "required" of kTyped, but 5 is not a string, so both branches fail and the
  // score has to decide.
  const std::string document = R"({"a": 1, "b": 1, "c": 1, "x": 5})";
  // Trying both orders shows that the score picks the branch, not its position; position counts
  // only in a tie, as in the table below.
  for (const auto& schema : {AnyOf(kTyped, kFour), AnyOf(kFour, kTyped)}) {
    SCOPED_TRACE(schema);
    // The parentheses around Lines{...} are needed because the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(Check(schema, document), (Lines{"(root): Must validate at least one schema (anyOf)",
                                              "(root): d is required"}));
  }
  // With no branch holding, oneOf reports its closest branch just as anyOf does; with two holding
  // it has only the summary line. In the nested row, having k outweighs the failed inner anyOf, so
  // the output follows k down and prints both summaries. In the last row the second branch gets as
  // far as cmd.run, while the first lacks "sleep" and rejects "cmd".
  RunTable({
      {"a tie keeps the first",
       R"({"anyOf": [{"required": ["p"]}, {"required": ["q"]}]})",
       "{}",
       {"(root): Must validate at least one schema (anyOf)", "(root): p is required"}},
      {"oneOf with none holding",
       R"({"oneOf": [{"required": ["p"]}, {"required": ["q"]}]})",
       "{}",
       {"(root): Must validate one and only one schema (oneOf)", "(root): p is required"}},
      {"a nested anyOf that fails still counts its closest branch",
       R"({"anyOf": [
           {"type": "object", "required": ["z"]},
           {"type": "object", "required": ["k"],
            "properties": {"k": {"anyOf": [{"type": "string"}, {"type": "boolean"}]}}}]})",
       R"({"k": 1})",
       {"(root): Must validate at least one schema (anyOf)",
        "k: Must validate at least one schema (anyOf)",
        "k: Invalid type. Expected: string, given: integer"}},
      {"deeper partial matches score higher",
       R"({"properties": {"steps": {"items": {"anyOf": [
           {"type": "object", "required": ["sleep"], "additionalProperties": false,
            "properties": {"sleep": {"type": "integer"}}},
           {"type": "object", "required": ["cmd"], "additionalProperties": false,
            "properties": {"cmd": {"type": "object", "required": ["run"],
                                   "properties": {"run": {"type": "string"}}}}}]}}}})",
       R"({"steps": [{"cmd": {"run": 1}}]})",
       {"steps.0: Must validate at least one schema (anyOf)",
        "steps.0.cmd.run: Invalid type. Expected: string, given: integer"}},
  });
}

// Alternatives told apart by a constant member, as step kinds are, and values compared with
// the constants one after the other.
TEST(Validator, ConstantsDecideAlternatives) {
  // One kind is a direct "const", the other an "enum" reached through "$ref", so both ways of
  // fixing the member are covered. The "not" sits beside the anyOf and is checked as well. Its
  // inner schema also holds for an object without cmd, since "properties" ignores absent keys, so
  // such an item would be rejected too; the items below each carry cmd.
  constexpr std::string_view kKinds = R"({"items": {"anyOf": [
      {"type": "object", "required": ["cmd", "n"], "additionalProperties": false,
       "properties": {"cmd": {"const": "ping"}, "n": {"type": "integer"}}},
      {"type": "object", "required": ["cmd"], "additionalProperties": false,
       "properties": {"cmd": {"$ref": "#/definitions/sleep"}, "d": {"type": "string"}}}],
      "not": {"properties": {"cmd": {"enum": ["reboot"]}}}},
      "definitions": {"sleep": {"type": "string", "enum": ["sleep"]}}})";
  // For "jump" the second branch is closer: it accepts d and objects only to the value of cmd,
  // whereas the first also lacks n and rejects d. With ["ping"] and n present the first branch is
  // closer, and an array holding "ping" is not equal to the constant "ping". In the last row a and
  // b pass one after the other against the same list, and c alone is reported.
  RunTable({
      {"each step holds by its own kind",
       kKinds,
       R"([{"cmd": "ping", "n": 1}, {"cmd": "sleep", "d": "1s"}, {"cmd": "sleep"}])",
       {}},
      {"the kind matches, another member does not",
       kKinds,
       R"([{"cmd": "ping", "n": "x"}])",
       {"0: Must validate at least one schema (anyOf)",
        "0.n: Invalid type. Expected: integer, given: string"}},
      {"no kind matches",
       kKinds,
       R"([{"cmd": "jump", "d": "1s"}])",
       {"0: Must validate at least one schema (anyOf)",
        R"(0.cmd: 0.cmd must be one of the following: "sleep")"}},
      {"a kind ruled out by not",
       kKinds,
       R"([{"cmd": "reboot"}])",
       {"0: Must validate at least one schema (anyOf)",
        R"(0.cmd: 0.cmd must be one of the following: "sleep")",
        "0: Must not validate the schema (not)"}},
      {"a kind that is not a scalar",
       kKinds,
       R"([{"cmd": ["ping"], "n": 1}])",
       {"0: Must validate at least one schema (anyOf)", "0.cmd: 0.cmd does not match: \"ping\""}},
      {"each key compared with the list in turn",
       R"({"propertyNames": {"enum": ["a", "b"]}})",
       R"({"a": 1, "b": 2, "c": 3})",
       {R"((root): Property name of "c" does not match)",
        R"((root): (root) must be one of the following: "a", "b")"}},
  });
}

TEST(Validator, Paths) {
  // A schema under "additionalProperties" reports at the offending value (nested.x.y), while false
  // reports at the object that holds the key (o). Array indices count from 0, so the bad second
  // item is items.1, and the valid first one yields no line.
  RunTable({
      {"keys and indices",
       R"({"properties": {"config": {"properties": {"items": {"items":
           {"properties": {"name": {"type": "string"}}}}}}}})",
       R"({"config": {"items": [{"name": "ok"}, {"name": 1}]}})",
       {"config.items.1.name: Invalid type. Expected: string, given: integer"}},
      {"a key with a dot is not escaped",
       R"({"properties": {"nested": {"additionalProperties": {"type": "string"}}}})",
       R"({"nested": {"x.y": 1}})",
       {"nested.x.y: Invalid type. Expected: string, given: integer"}},
      {"additionalProperties false names the object",
       R"({"properties": {"o": {"additionalProperties": false}}})",
       R"({"o": {"k": 1}})",
       {"o: Additional property k is not allowed"}},
      {"enum names its own field",
       R"({"properties": {"mode": {"enum": ["a"]}}})",
       R"({"mode": "b"})",
       {R"(mode: mode must be one of the following: "a")"}},
  });
}

TEST(Validator, RefReplacesTheWholeSchemaAndResolvesInThePool) {
  SchemaPool pool;
  // The "$id" repeats the registration name, which is accepted within one document. transport.json
  // and defs.json are not in the pool yet, so Add doesn't need references to resolve. The "type"
  // beside the first "$ref" must be ignored.
  ASSERT_TRUE(pool.Add("main.json", R"({"$id": "main.json", "properties": {
      "t": {"$ref": "transport.json", "type": "string"},
      "p": {"$ref": "defs.json#/definitions/port"},
      "self": {"$ref": "#/definitions/local"}},
      "definitions": {"local": {"type": "boolean"}}})")
                  .has_value());
  ASSERT_TRUE(pool.Add("transport.json",
                       R"({"$id": "transport.json", "type": "object", "required": ["kind"]})")
                  .has_value());
  // Without an "$id" the document is found by its registered name alone, and the part after "#"
  // leads to the definition inside it.
  ASSERT_TRUE(
      pool.Add("defs.json", R"({"definitions": {"port": {"maximum": 65535}}})").has_value());
  // References are resolved at this point, so the documents they name must have been added before.
  auto schema = pool.Compile("main.json");
  ASSERT_TRUE(schema.has_value()) << schema.error().message();
  // t is an object: had the sibling "type": "string" counted, a type violation would appear
  // instead of the missing kind. 70000 exceeds 65535, and 1 is not a boolean.
  auto violations = schema->ValidateJson(R"({"t": {}, "p": 70000, "self": 1})");
  ASSERT_TRUE(violations.has_value());
  // Violation's defaulted equality compares steps, key and description together. Only "required"
  // names a key here; the {} in the other rows stands for no key.
  EXPECT_EQ(*violations,
            (std::vector<Violation>{
                {{json::Step::Key("t")}, "kind", "kind is required"},
                {{json::Step::Key("p")}, {}, "Must be less than or equal to 65535"},
                {{json::Step::Key("self")}, {}, "Invalid type. Expected: boolean, given: integer"},
            }));
}

// A location is kept as its steps, so a key holding "." (or nothing) stays one step, and the key
// a keyword names travels beside it rather than inside its message.
TEST(Validator, LocationsAreStepsBesideTheKeyConcerned) {
  SchemaPool pool;
  // additionalProperties and propertyNames both apply to the objects in "list", so one bad key
  // there produces findings from two keywords.
  ASSERT_TRUE(pool.Add("s.json", R"({"required": ["r"], "properties": {
      "a": {"additionalProperties": {"type": "string"}},
      "list": {"items": {"additionalProperties": false, "propertyNames": {"maxLength": 1}}}}})")
                  .has_value());
  auto schema = pool.Compile("s.json");
  ASSERT_TRUE(schema.has_value()) << schema.error().message();
  // The empty object at index 0 is valid and yields nothing. "k.1" is both undeclared and, at
  // three characters, longer than the one allowed.
  auto violations = schema->ValidateJson(R"({"a": {"x.y": 1, "": 2}, "list": [{}, {"k.1": 0}]})");
  ASSERT_TRUE(violations.has_value());
  using json::Step;
  // "" is reported before "x.y" although the document has them the other way round. The last entry
  // has no key: maxLength checks the name as a plain string and names no key itself, so only the
  // propertyNames line before it carries "k.1".
  EXPECT_EQ(
      *violations,
      (std::vector<Violation>{
          {{}, "r", "r is required"},
          {{Step::Key("a"), Step::Key("")}, {}, "Invalid type. Expected: string, given: integer"},
          {{Step::Key("a"), Step::Key("x.y")},
           {},
           "Invalid type. Expected: string, given: integer"},
          {{Step::Key("list"), Step::Index(1)}, "k.1", "Additional property k.1 is not allowed"},
          {{Step::Key("list"), Step::Index(1)}, "k.1", "Property name of \"k.1\" does not match"},
          {{Step::Key("list"), Step::Index(1)},
           {},
           "String length must be less than or equal to 1"},
      }));
  EXPECT_EQ((*violations)[0].Field(), "(root)");
  // The location holds two steps, but its text reads like three, so the text can't be split back
  // into steps.
  EXPECT_EQ((*violations)[2].Field(), "a.x.y");
}

TEST(Validator, BadSchemasFailToCompile) {
  // error is a fragment to look for, not the full message. The row with "(?<=a)" needs the js
  // raw-string delimiter because its text contains )" and would end a plain raw string early. In
  // the cycle row a refers to b and b to a, with no actual schema on the way.
  struct BadCase {
    std::string_view schema;
    std::string_view error;
  } cases[] = {
      {R"({"$ref": "missing.json"})", "reference /missing.json not found"},
      {R"({"$ref": "#/definitions/none"})", "points to nothing"},
      {R"({"pattern": "a(b"})", "pattern \"a(b\" is not a valid regular expression"},
      {R"js({"patternProperties": {"(?<=a)": {}}})js", "is not a valid regular expression"},
      {R"({"minLength": -1})", "minLength must be a non-negative integer"},
      {R"({"maxItems": 1.5})", "maxItems must be a non-negative integer"},
      {R"({"type": "text"})", "unknown type \"text\""},
      {R"({"multipleOf": 0})", "multipleOf must be greater than 0"},
      {R"({"properties": {"a": 1}})", "a schema must be an object or a boolean"},
      {R"({"$ref": "#/definitions/a", "definitions": {"a": {"$ref": "#/definitions/b"},
          "b": {"$ref": "#/definitions/a"}}})",
       "reference cycle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    SchemaPool pool;
    // Registration succeeds for these schemas because their text is valid JSON; bad keyword values
    // and dangling references come to light in Compile.
    ASSERT_TRUE(pool.Add("bad.json", c.schema).has_value());
    auto compiled = pool.Compile("bad.json");
    // Must be an ASSERT, since error() is read next and needs a result without a value.
    ASSERT_FALSE(compiled.has_value());
    EXPECT_NE(compiled.error().message().find(c.error), std::string::npos)
        << compiled.error().message();
  }
}

TEST(Validator, RegistrationRefusesDuplicatesAndNonJson) {
  SchemaPool pool;
  ASSERT_TRUE(pool.Add("a.json", "{}").has_value());
  // The text is identical to the first, so it is the name that is refused, not differing content.
  auto again = pool.Add("a.json", "{}");
  ASSERT_FALSE(again.has_value());
  // The message shows the resolved name: "a.json" was registered as "/a.json".
  EXPECT_EQ(again.error().message(), "schema /a.json is defined twice");
  // The name b.json is free, but the "$id" inside claims one that is taken, and that alone makes
  // Add fail.
  auto other_id = pool.Add("b.json", R"({"$id": "a.json"})");
  ASSERT_FALSE(other_id.has_value());
  EXPECT_FALSE(pool.Add("c.json", "{").has_value());
}

TEST(Validator, DeepDocumentsAreRefusedNotCrashed) {
  SchemaPool pool;
  // "#" refers to the schema itself, so items at any depth must be arrays too. This is recursion
  // but not a reference cycle: each round passes through "items" and goes one level down in the
  // document, so it ends with the document.
  ASSERT_TRUE(pool.Add("deep.json", R"({"items": {"$ref": "#"}, "type": "array"})").has_value());
  auto schema = pool.Compile("deep.json");
  ASSERT_TRUE(schema.has_value());
  // nested(2) gives "[[]]": the depth is the number of brackets opened before the first one
  // closes.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // 500 levels stay under the limit of 512, so the recursion itself has to work at this depth and
  // find nothing wrong.
  auto shallow = schema->ValidateJson(nested(500));
  ASSERT_TRUE(shallow.has_value());
  EXPECT_TRUE(shallow->empty());
  auto deep = schema->ValidateJson(nested(9000));
  ASSERT_FALSE(deep.has_value());
  // The message comes from reading the JSON: the 513th bracket is the first past 512 levels, so
  // the text is refused there, before the schema is applied.
  EXPECT_EQ(deep.error().message(), "invalid JSON at byte 513: nesting deeper than 512 levels");
}

TEST(Validator, ACompiledSchemaOutlivesItsPool) {
  // Declared outside the block so that it survives the pool; the optional is needed because
  // CompiledSchema has no default constructor.
  std::optional<CompiledSchema> schema;
  {
    SchemaPool pool;
    ASSERT_TRUE(pool.Add("s.json", R"({"pattern": "^a"})").has_value());
    auto compiled = pool.Compile("s.json");
    ASSERT_TRUE(compiled.has_value());
    // Moving takes over the shared ownership of the compiled data, which the raw root pointer
    // depends on once the pool is gone.
    schema = std::move(*compiled);
  }
  auto violations = schema->ValidateJson(R"("b")");
  ASSERT_TRUE(violations.has_value());
  // One violation shows that the compiled pattern was still there and ran after the pool's
  // destruction; "b" doesn't match "^a".
  EXPECT_EQ(violations->size(), 1u);
}

}  // namespace
}  // namespace orvctl::jsonschema
