/*
 * Checks the conversion of YAML text into JSON text, into a value, and into positions in the
 * source. Tables of rows go through expectCases, which converts each document to text and then has
 * expectSameValue hold ParseYAMLToValue to the same outcome. The mark tests compare the line and
 * column found for a location or for a failure. Tests of limits build their documents in loops and
 * look for an error in place of a huge or very deep result. The last test edits one seed document
 * with a fixed random sequence and requires the text, the value and the marked value to agree.
 */
#include "orvctl/yaml/yaml_to_json.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/json_literal_form.h"

namespace orvctl::yaml {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One conversion: the JSON expected, or else a part of the error message.
struct Case {
  // Goes into the trace of each row, so a failing check in a long table can be told by this text.
  std::string_view name;
  std::string_view yaml;
  std::string_view json;
  // When empty, the conversion has to succeed and json is compared in full. Otherwise json is not
  // looked at, and this text only has to occur somewhere in the message, so a row may leave out
  // the prefix or the line.
  std::string_view error = {};
};

using orvctl::testing::LiteralForm;

// The value handed over without text must be the value the JSON text reads back as, and fail
// with the same message.
void expectSameValue(std::string_view yaml, const Result<std::string>& text) {
  auto value = ParseYAMLToValue(yaml);
  if (!text) {
    // The ASSERT macros return from this helper only, so after a failure here expectCases still
    // goes on to its own checks of the same row.
    ASSERT_FALSE(value.has_value()) << LiteralForm(*value);
    EXPECT_EQ(value.error().message(), text.error().message());
    return;
  }
  ASSERT_TRUE(value.has_value()) << value.error().message();
  auto read = json::ParseJson(*text, json::KeyOrder::kSorted);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(LiteralForm(*value), LiteralForm(*read));
}

// Runs the rows in order. A failed ASSERT in this function returns from it, so the rows after that
// one are not run, while a failed EXPECT lets the table go on.
void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = ParseYAMLToJSON(c.yaml);
    // Comes before the row's own expectations, because a failed ASSERT below would leave the
    // function without comparing the two conversions.
    expectSameValue(c.yaml, result);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      EXPECT_EQ(*result, c.json);
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_THAT(result.error().message(), HasSubstr(c.error));
    }
  }
}

// Where a document begins and ends decides most of these rows. No document at all gives "{}",
// while a bare "---" opens one whose content is null. In "  a: 1\nb: 2\n" the mapping is indented
// by two, so "b" in the first column closes it and the row fails there. With "..." in between, the
// document has ended and the broken text after it is never reached. A closed flow root such as
// "{a: 1}" also ends its document.
TEST(ParseYAMLToJSONTest, Documents) {
  // The root has to be a mapping, and the message for any other root names its kind. Scalars are
  // quoted there in shortened form: "hello world again" keeps its first seven characters and
  // becomes "hello w...". A quoted "42" is reported as !!str, since quotes keep a scalar from
  // being read as a number.
  expectCases({
      {"empty input is the empty mapping", "", "{}"},
      {"comments only", "# nothing here\n\n  # still nothing\n", "{}"},
      {"explicit empty document is null", "---\n", "null"},
      {"null scalar document", "~\n", "null"},
      {"null tagged document", "!!null\n", "null"},
      {"only the first document counts", "a: 1\n---\nb: 2\n", R"({"a":1})"},
      {"a broken later document does not matter", "a: 1\n...\nb: [\n", R"({"a":1})"},
      {"top-level sequence", "- a\n", "",
       "failed to unmarshal yaml: yaml: unmarshal errors:\n"
       "  line 1: cannot unmarshal !!seq into map[string]interface {}"},
      {"top-level scalar is shortened", "hello world again\n", "",
       "line 1: cannot unmarshal !!str `hello w...` into map[string]interface {}"},
      {"top-level quoted number is a string", "\"42\"\n", "", "cannot unmarshal !!str `42` into"},
      {"syntax error names its line", "a: 1\nb: 2\nc: b: 1\n", "",
       "failed to unmarshal yaml: yaml: line 3: "},
      {"unterminated flow sequence", "a: 1\nc: [1, 2\n", "",
       "failed to unmarshal yaml: yaml: line "},
      {"content that ends a document early", "- a\nb: c\n", "",
       "yaml: line 2: did not find expected '-' indicator"},
      {"an indented block document breaking off", "  a: 1\nb: 2\n", "",
       "yaml: line 2: did not find expected <document start>"},
      {"an explicit end lets the next document go unread", "  a: 1\n...\nb: [\n", R"({"a":1})"},
      {"a question mark inside a plain scalar in flow context", "a: [http://x/?a=1, {k: x?y}]\n",
       R"({"a":["http://x/?a=1",{"k":"x?y"}]})"},
      {"indentation error", "a:\n  b: 1\n c: 2\n", "", "yaml: line "},
      {"a key without a colon", "a: 1\nb\n", "", "yaml: line 3: could not find expected ':'"},
      {"a quoted key without a colon at the end", "a: 1\n\"b\"", "", "could not find expected ':'"},
      {"keys without values in flow mappings", "a: {x, y: 1, \"z\"}\n",
       R"({"a":{"x":null,"y":1,"z":null}})"},
      {"an unclosed single quote", "a: 'x\nb: 1\n", "",
       "yaml: line 3: found unexpected end of stream"},
      {"an unclosed double quote", "a: 1\nb: [\"x\\\"]\n", "",
       "yaml: line 3: found unexpected end of stream"},
      {"quotes inside quotes", "a: 'it''s'\nb: \"q\\\\\"\n", R"({"a":"it's","b":"q\\"})"},
      {"anchor names are alphanumeric", "a: &x.y 1\n", "",
       "yaml: line 1: did not find expected alphabetic or numeric character"},
      {"a flow root ends the document", "{a: 1}\nb: 2\n", R"({"a":1})"},
  });
}

TEST(ParseYAMLToJSONTest, PlainDocuments) {
  expectCases({
      {"one pair", "a: 1\n", R"({"a":1})"},
      {"scalars of every kind, the first infinity failing",
       "name: x\nlist: [1, 2.50, -0x1F, .inf, .NaN, ~, true, False]\n", "",
       "failed to marshal json: json: unsupported value: +Inf"},
      {"nested flow collections, keys sorted", "b: {z: 1, a: {y: [], x: {}}}\na: 'quoted: 1'\n",
       R"({"a":"quoted: 1","b":{"a":{"x":{},"y":[]},"z":1}})"},
      {"timestamps", "when: 2001-12-14t21:59:43.10-05:00\nday: 2002-12-14\n",
       R"({"day":"2002-12-14T00:00:00Z","when":"2001-12-14T21:59:43.1-05:00"})"},
      {"block scalars", "text: |\n  line\n  two\nfolded: >-\n  a\n  b\n",
       R"({"folded":"a b","text":"line\ntwo\n"})"},
      {"quoted keys", "'1': one\n\"true\": yes\n'<<': not a merge\n",
       R"({"1":"one","\u003c\u003c":"not a merge","true":"yes"})"},
      {"nested sequences", "seq:\n- - - deep\n  - {k: v}\n- [a, [b, [c]]]\n",
       R"({"seq":[[["deep"],{"k":"v"}],["a",["b",["c"]]]]})"},
      {"a flow root", "{flow: root}\n", R"({"flow":"root"})"},
      {"an explicit end", "a: 1\n...\nnot read: [\n", R"({"a":1})"},
  });
}

// How plain text becomes a number follows its prefix and then its range. "0777" is octal, 7*64 +
// 7*8 + 7 = 511, and "012_3" loses its underscore and gives 64 + 16 + 3 = 83. "08" is no octal
// number and is read as the float 8. 18446744073709551615 still fits an unsigned 64-bit integer,
// but one more makes it a float, written as 18446744073709552000. "-0" is an integer and loses its
// sign, while "-0.0" is a float and keeps it.
TEST(ParseYAMLToJSONTest, Scalars) {
  expectCases({
      {"booleans in three spellings only",
       "a: [true, True, TRUE, false, False, FALSE, yes, no, on, off, y, n, tRue]",
       R"({"a":[true,true,true,false,false,false,"yes","no","on","off","y","n","tRue"]})"},
      {"null forms", "a: [~, null, Null, NULL, nUll, \"null\"]\nb:\n",
       R"({"a":[null,null,null,null,"nUll","null"],"b":null})"},
      {"integer forms", "a: [0x1F, 0o17, 0b101, 0777, 012_3, 00, -0x10, +0777, 1_000, -0, 0]",
       R"({"a":[31,15,5,511,83,0,-16,511,1000,0,0]})"},
      {"integers beyond int64",
       "a: [9223372036854775807, 9223372036854775808, 0xFFFFFFFFFFFFFFFF, 18446744073709551616, "
       "-9223372036854775808, -9223372036854775809, +9223372036854775808]",
       R"({"a":[9223372036854775807,9223372036854775808,18446744073709551615,)"
       R"(18446744073709552000,-9223372036854775808,-9223372036854776000,9223372036854776000]})"},
      {"floats in Go's layout",
       "a: [08, 09.5, 1., +.5, 1e3, .5_0, 1.0, 1e400, 1e-400, -0.0, 1e21, 1e20, 1e-7, 1.5e-7, "
       "0.000001, 123456789.123456789, 1e+23]",
       R"({"a":[8,9.5,1,0.5,1000,0.5,1,"1e400",0,-0,1e+21,100000000000000000000,1e-7,1.5e-7,)"
       R"(0.000001,123456789.12345679,1e+23]})"},
      {"texts that only look numeric",
       "a: [0x10000000000000000, 0o8, 0x1p-2, 1.5., 12:30:45, +inf, inf, nan, Infinity, .Nan, "
       "_10, 0b, .]",
       R"({"a":["0x10000000000000000","0o8","0x1p-2","1.5.","12:30:45","+inf","inf","nan",)"
       R"("Infinity",".Nan","_10","0b","."]})"},
      {"infinity fails when encoding", "a: .inf\n", "",
       "failed to marshal json: json: unsupported value: +Inf"},
      {"negative infinity", "a: [-.Inf]\n", "", "json: unsupported value: -Inf"},
      {"not a number", "a: .NaN\n", "", "json: unsupported value: NaN"},
      {"the first failure in key order is reported", "b: .nan\na: {1: x}\n", "",
       "json: unsupported type: map[interface {}]interface {}"},
      {"timestamps",
       "a: [2001-12-14, 2001-1-2 3:4:5, 2001-12-14t21:59:43.10-05:00, "
       "2001-12-14T21:59:43.1+00:00, 2001-12-14 21:59:43.000, 2000-02-29]",
       R"({"a":["2001-12-14T00:00:00Z","2001-01-02T03:04:05Z","2001-12-14T21:59:43.1-05:00",)"
       R"("2001-12-14T21:59:43.1Z","2001-12-14T21:59:43Z","2000-02-29T00:00:00Z"]})"},
      {"texts that only look like timestamps",
       "a: [2002-02-30, 2001-12-14T21:59:43, 12001-01-01, 2001-12-14T21:59:43+0530, "
       "\"2001-12-14\", 2001-12-14T21:59:43.1234567891Z]",
       R"({"a":["2002-02-30","2001-12-14T21:59:43","12001-01-01","2001-12-14T21:59:43+0530",)"
       R"("2001-12-14","2001-12-14T21:59:43.1234567891Z"]})"},
      {"quoted and block scalars stay strings",
       "a: \"123\"\nb: '0x10'\nc: |\n  x\n  y\nd: >\n  f\n  g\ne: \"true\"\n",
       R"({"a":"123","b":"0x10","c":"x\ny\n","d":"f g\n","e":"true"})"},
      {"string escaping", R"(a: "\t\u0001\x7f\u2028\"\\/<&>é")",
       "{\"a\":\"\\t\\u0001\x7f\\u2028\\\"\\\\/\\u003c\\u0026\\u003e\xc3\xa9\"}"},
      {"explicit tags",
       "a: !!int \"0x1F\"\nb: !!float 1\nc: !!binary aGVsbG8=\nd: !local 123\ne: ! 12\n"
       "f: ! \"12\"\ng: !!str\nh: !!null\ni: !!bool \"true\"\nj: !!str 1.5\n"
       "k: !!binary |\n  aGVs\n  bG8=\nl: !!timestamp \"2001-01-02\"\n",
       R"({"a":31,"b":1,"c":"hello","d":"123","e":12,"f":"12","g":"","h":null,"i":true,)"
       R"("j":"1.5","k":"hello","l":"2001-01-02T00:00:00Z"})"},
      {"binary data that is not UTF-8", "a: !!binary gA==\n", R"({"a":"\ufffd"})"},
      {"tag that does not fit", "a: 1\nb: !!int abc\n", "",
       "failed to unmarshal yaml: yaml: line 2: cannot decode !!str `abc` as a !!int"},
      {"float tagged int", "a: !!int 1.5\n", "", "cannot decode !!float `1.5` as a !!int"},
      {"int tagged bool", "a: !!bool 1\n", "", "cannot decode !!int `1` as a !!bool"},
      {"empty tagged int", "a: !!int\n", "", "cannot decode !!null `` as a !!int"},
      {"text tagged null", "a: !!null x\n", "", "cannot decode !!str `x` as a !!null"},
      // The document's text stays within the message's line: it writes no lines of its own.
      {"line ends of a value in the message", "a: !!int \"1\\n::error::x\\t\"\n", "",
       "cannot decode !!str `1\\x0a::error::x\\x09` as a !!int"},
      {"line ends of a top-level value in the message", "\"a\\nb\"\n", "",
       "cannot unmarshal !!str `a\\x0ab` into"},
      {"bad base64", "a: !!binary \"abc\"\n", "", "!!binary value contains invalid base64 data"},
  });
}

// Keys of the root are taken as strings and keep their text, so "0x10" is not turned into 16. Null
// keys there are dropped with their values, which is why "e" and "f" are absent from the first
// result. Below the root a key is resolved like any scalar, and an integer, boolean, null or
// timestamp key makes the whole mapping one that JSON cannot hold. Quotes, "!!str" or "!" keep
// such a key a string.
TEST(ParseYAMLToJSONTest, KeysAndAnchors) {
  // Sorting compares bytes, so "10" comes before "9", capitals before small letters, and the two
  // bytes of "é" after all ASCII. An alias takes the latest definition above it: "b" gets 1 and
  // "d" gets 2 when "x" is defined again between them. An alias used as a key stands for the text
  // of its anchor, so "*k : 2" sets "a" anew, and the last value wins without a report of a
  // duplicate.
  expectCases({
      {"top-level keys keep their text",
       "0x10: a\n1.50: b\ntrue: c\n2001-01-01: d\n~: e\nnull: f\n012: g\n",
       R"({"012":"g","0x10":"a","1.50":"b","2001-01-01":"d","true":"c"})"},
      {"keys sorted bytewise at every level",
       "b: 1\nB: 2\na: {z: 1, Z: 2}\n\"\xc3\xa9\": 4\n\"10\": 5\n\"9\": 6\n",
       "{\"10\":5,\"9\":6,\"B\":2,\"a\":{\"Z\":2,\"z\":1},\"b\":1,\"\xc3\xa9\":4}"},
      {"nested integer key", "a:\n  1: x\n", "",
       "failed to marshal json: json: unsupported type: map[interface {}]interface {}"},
      {"nested boolean key", "a: {true: x}\n", "", "unsupported type: map[interface {}]"},
      {"nested null key", "a: {~: x}\n", "", "unsupported type: map[interface {}]"},
      {"nested timestamp key", "a: [{2001-01-01: x}]\n", "", "unsupported type: map[interface {}]"},
      {"nested keys that are strings", "a: {\"1\": x, !!str 2: y, ! z: w, '3': v}\n",
       R"({"a":{"1":"x","2":"y","3":"v","z":"w"}})"},
      {"top-level sequence key", "? [a]\n: 1\nb: 2\n", "",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string"},
      {"nested sequence key", "a: {[x]: 1}\n", "", "yaml: line 1: invalid map key: !!seq"},
      {"anchors and aliases expand", "a: &x {b: [1, 2]}\nc: *x\nd: &y 5\ne: [*y, *y]\n",
       R"({"a":{"b":[1,2]},"c":{"b":[1,2]},"d":5,"e":[5,5]})"},
      {"an anchor redefined affects later aliases", "a: &x 1\nb: *x\nc: &x 2\nd: *x\n",
       R"({"a":1,"b":1,"c":2,"d":2})"},
      {"alias as a key", "&k a: 1\n*k : 2\n", R"({"a":2})"},
      {"unknown anchor", "a: 1\nb: *nope\n", "", "yaml: line 2: unknown anchor 'nope' referenced"},
      {"anchor inside itself", "a: &x [1, *x]\n", "", "anchor 'x' value contains itself"},
  });
}

TEST(ParseYAMLToJSONTest, DuplicateKeys) {
  expectCases({
      {"one duplicate", "a: 1\na: 2\n", "",
       "failed to unmarshal yaml: yaml: unmarshal errors:\n"
       "  line 2: mapping key \"a\" already defined at line 1"},
      {"every pair, by first then second key", "a: 1\nb: 2\na: 3\na: 4\n", "",
       "yaml: unmarshal errors:\n"
       "  line 3: mapping key \"a\" already defined at line 1\n"
       "  line 4: mapping key \"a\" already defined at line 1\n"
       "  line 4: mapping key \"a\" already defined at line 3"},
      {"quoted and plain are the same key", "a: 1\n\"a\": 2\n", "",
       "line 2: mapping key \"a\" already defined at line 1"},
      {"key text is quoted with escapes", "\"a\\nb\": 1\n\"a\\nb\": 2\n", "",
       R"(mapping key "a\nb" already defined)"},
      {"equal values with other texts are different keys", "1: a\n01: b\n~: c\nnull: d\n",
       R"({"01":"b","1":"a"})"},
      {"equal null texts are duplicates", "~: 1\n~: 2\n", "",
       "line 2: mapping key \"~\" already defined at line 1"},
      {"each mapping is checked", "a: {x: 1, x: 2}\nb:\n  y: 1\n  y: 2\n", "",
       "  line 1: mapping key \"x\" already defined at line 1\n"
       "  line 4: mapping key \"y\" already defined at line 3"},
      {"a mapping with duplicates is not looked into", "a: {x: 1, x: 2}\na: 3\n", "",
       "yaml: unmarshal errors:\n  line 2: mapping key \"a\" already defined at line 1"},
      {"two merge keys", "a: {<<: {x: 1}, <<: {y: 2}}\n", "",
       "mapping key \"<<\" already defined at line 1"},
  });

  // n equal keys make n*(n-1)/2 pairs: the report stays bounded.
  std::string many;
  // 5000 equal keys would make 5000*4999/2 = 12,497,500 pairs, each with a line of its own if
  // nothing cut the report short.
  for (int i = 0; i < 5000; ++i) {
    many += "k: 1\n";
  }
  auto result = ParseYAMLToJSON(many);
  ASSERT_FALSE(result.has_value());
  size_t lines = std::count(result.error().message().begin(), result.error().message().end(), '\n');
  // The bounds are loose on purpose of the check: at least ten lines show that duplicates are
  // still listed, and at most a thousand that the list is cut. Neither number is the exact limit.
  EXPECT_GE(lines, 10u);
  EXPECT_LE(lines, 1000u);
}

// A merge only fills in keys the mapping does not have, wherever "<<" stands in it. In a sequence
// the earlier mapping wins, so "x" is 1 and only "z" comes from the second. Merges build on each
// other: "c" takes "y: 2" from "b", which had already put it over the 1 from "a". A null value is
// a value and is kept, but null as the thing to merge is an error, like any other scalar.
TEST(ParseYAMLToJSONTest, MergeKeys) {
  // In the row with keys of other kinds, the anchored mapping sits under a null key of the root,
  // which is dropped. That keeps its integer and null keys from failing the encoding, while "*b"
  // can still refer to it. Merged into "m", the key 1 becomes "1", 0x1f keeps its text, and the
  // null key disappears.
  expectCases({
      {"written keys win wherever the merge key is",
       "base: &b {x: 1, y: 2}\no: {<<: *b, x: 9}\np: {x: 9, <<: *b}\n",
       R"({"base":{"x":1,"y":2},"o":{"x":9,"y":2},"p":{"x":9,"y":2}})"},
      {"earlier mappings of a merge sequence win", "q: {<<: [{x: 1}, {x: 2, z: 3}]}\n",
       R"({"q":{"x":1,"z":3}})"},
      {"merges of merges", "a: &a {x: 1, y: 1}\nb: &b {<<: *a, y: 2}\nc: {<<: *b, z: 3}\n",
       R"({"a":{"x":1,"y":1},"b":{"x":1,"y":2},"c":{"x":1,"y":2,"z":3}})"},
      {"at the top level", "<<: {a: 1, b: 2}\na: 3\n", R"({"a":3,"b":2})"},
      {"through aliases in a sequence", "d: &d {x: 1}\ne: &e {y: 2}\nf: {<<: [*d, *e], x: 0}\n",
       R"({"d":{"x":1},"e":{"y":2},"f":{"x":0,"y":2}})"},
      {"merged null values are kept", "a: {<<: {x: ~}}\n", R"({"a":{"x":null}})"},
      {"keys of other kinds merged into a mapping of strings are taken as text",
       "~: &b {1: one, ~: gone, 0x1f: f, \"x\": 1}\nm: {<<: *b, y: 2}\n",
       R"({"m":{"0x1f":"f","1":"one","x":1,"y":2}})"},
      {"merged keys take the string type of the mapping", "a: {<<: {1: x}}\n",
       R"({"a":{"1":"x"}})"},
      {"a quoted merge key is an ordinary key", "\"<<\": {a: 1}\n", R"({"\u003c\u003c":{"a":1}})"},
      {"a scalar to merge", "a: {<<: 5}\n", "",
       "yaml: line 1: map merge requires map or sequence of maps as the value"},
      {"a scalar in a merge sequence", "s: &s 1\na: {<<: [{x: 1}, *s]}\n", "",
       "map merge requires map or sequence of maps as the value"},
      {"nothing to merge", "a:\n  <<:\n  x: 1\n", "",
       "map merge requires map or sequence of maps as the value"},
  });
}

// Builds nine lines of a few hundred bytes in all. The first holds nine texts and each later one
// nine aliases of the line before, so the count grows ninefold per line and "i" would expand to
// 9^9 = 387,420,489 texts.
std::string billionLaughs() {
  std::string yaml =
      "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  std::string previous = "a";
  for (std::string name : {"b", "c", "d", "e", "f", "g", "h", "i"}) {
    yaml.append(name).append(": &").append(name).append(" [");
    // The parentheses are needed because + binds tighter than the conditional. With "a" before it,
    // the loop writes "*a,*a,*a" and so on, with no comma in front of the first alias.
    for (int i = 0; i < 9; ++i) yaml += (i ? ",*" : "*") + previous;
    yaml += "]\n";
    // Changes only once the line is complete, so that every alias names an anchor defined on the
    // line above it.
    previous = name;
  }
  return yaml;
}

// Two documents grow too large in different ways and one stays within bounds. The long text is
// 2^20 bytes and is used 2000 times, about 2 GB when copied out, although only some two thousand
// nodes are involved. A limit that counted nodes alone would see little difference from the
// accepted row, which repeats a small mapping 600 times.
TEST(ParseYAMLToJSONTest, AliasExpansionIsBounded) {
  std::string big_text = "a: &a \"" + std::string(1 << 20, 'x') + "\"\nb: [";
  for (int i = 0; i < 2000; ++i) {
    big_text += i ? ",*a" : "*a";
  }
  big_text += "]\n";
  std::string many_small = "a: &a {x: 1}\nb: [";
  for (int i = 0; i < 600; ++i) {
    many_small += i ? ",*a" : "*a";
  }
  many_small += "]\n";

  struct AliasCase {
    std::string_view name;
    // Owns its text, since the documents are built at run time: a view of the string returned by
    // billionLaughs would dangle.
    std::string yaml;
    bool accepted;
  };
  for (const AliasCase& c : std::vector<AliasCase>{
           {"billion laughs", billionLaughs(), false},
           {"a long text copied many times", big_text, false},
           {"moderate reuse", many_small, true},
       }) {
    SCOPED_TRACE(c.name);
    auto result = ParseYAMLToJSON(c.yaml);
    if (c.accepted) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      // Six hundred copies are not compared one by one; it is enough that the output reads as
      // JSON.
      EXPECT_TRUE(json::ParseJson(*result, json::KeyOrder::kText).has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      // The line number is left open, as the point at which the expansion is stopped depends on
      // the limit and not on the document alone.
      EXPECT_THAT(result.error().message(), StartsWith("failed to unmarshal yaml: yaml: line "));
      EXPECT_THAT(result.error().message(), HasSubstr("document contains excessive aliasing"));
    }
  }
}

// Depth can come from brackets, from indentation or from aliases, and each has to end in an error
// before recursion gets deep enough to exhaust the stack. The last row shows that 400 levels are
// still accepted under the limit of 500.
TEST(ParseYAMLToJSONTest, NestingIsBounded) {
  std::string block;
  for (int i = 0; i < 1000; ++i) {
    // Line i is indented by i spaces, so each "k" is the value of the one before it, 1000 levels
    // deep.
    block += std::string(i, ' ') + "k:\n";
  }
  std::string within = "a: " + std::string(400, '[') + std::string(400, ']') + "\n";
  std::string alias_chain = "a0: &a0 [x]\n";
  for (int i = 1; i < 800; ++i) {
    // Each sequence holds an alias of the previous one: "a1: &a1 [*a0]", "a2: &a2 [*a1]". The text
    // never nests further than one sequence inside the root, but expanding a799 would give 800
    // sequences inside each other.
    alias_chain += fmt::format("a{}: &a{} [*a{}]\n", i, i, i - 1);
  }

  struct DepthCase {
    std::string_view name;
    // A string and not a view, because the rows below are put together from temporaries.
    std::string yaml;
    std::string_view error;
  };
  for (const DepthCase& c : std::vector<DepthCase>{
           {"flow sequences", "a: " + std::string(100000, '['), "exceeded max depth of 500"},
           {"flow mappings", "a: " + std::string(100000, '{'), "exceeded max depth of 500"},
           {"block mappings", block, "exceeded max depth of 500"},
           {"aliases of aliases", alias_chain, "yaml: line "},
           {"deep but allowed", within, ""},
       }) {
    SCOPED_TRACE(c.name);
    auto result = ParseYAMLToJSON(c.yaml);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message();
      // Fits the one row without an error. Another accepted document would need an expected text
      // of its own.
      EXPECT_EQ(*result, "{\"a\":" + std::string(400, '[') + std::string(400, ']') + "}");
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_THAT(result.error().message(), HasSubstr(c.error));
    }
  }
}

// Checks the bytes of the input before their meaning as YAML: their UTF-8 form, control
// characters, and the byte order marks that select UTF-16. Rows with a NUL use the sv suffix,
// because a view made from a plain literal ends at the first NUL and the test would pass a shorter
// document.
TEST(ParseYAMLToJSONTest, Encoding) {
  using namespace std::string_view_literals;
  // Some literals are split after a byte such as \xfe or \xbf, since a hex escape takes in all hex
  // digits that follow and would swallow an "a" or "b". The surrogates D83D and DE00 combine to
  // 0x10000 + 0x3D*0x400 + 0x200 = U+1F600, four bytes in UTF-8. "gEHDqf8=" decodes to 80 41 C3 A9
  // FF, where only the first and last bytes are replaced. The binary keys sort by their raw bytes
  // 41, 80 and 81, ahead of a key that really is U+FFFD, whose first byte is EF.
  expectCases({
      {"invalid leading byte", "a: 1\nb: \xff\n", "",
       "failed to unmarshal yaml: yaml: line 2: invalid leading UTF-8 octet"},
      {"invalid trailing byte", "a: \xc3(\n", "", "yaml: line 1: invalid trailing UTF-8 octet"},
      {"cut sequence at the end", "a: \xe2\x82", "", "incomplete UTF-8 octet sequence"},
      {"overlong form", "a: \xc0\xaf\n", "", "invalid length of a UTF-8 sequence"},
      {"encoded surrogate", "a: \xed\xa0\x80\n", "", "invalid Unicode character"},
      {"NUL byte", "a: 1\n\nb: \0\n"sv, "", "yaml: line 3: control characters are not allowed"},
      {"other control bytes", "a: \x04\n", "", "control characters are not allowed"},
      {"DEL", "a: \x7f\n", "", "control characters are not allowed"},
      // Longer runs of text are checked several bytes at a time.
      {"a control byte inside a long line", "key: a long line of plain text\x01 and more\n", "",
       "yaml: line 1: control characters are not allowed"},
      {"DEL inside a long line further down", "a: 1\nb: 2\nlonger: some text\x7fwith more text\n",
       "", "yaml: line 3: control characters are not allowed"},
      // Line feeds pass with the text around them, control bytes next to them do not.
      {"a control byte just after a line feed", "ab: 1\n\x0b\ncd: 2\n", "",
       "yaml: line 2: control characters are not allowed"},
      {"a control byte just before one", "a: 1\n\n\nb: x\x1f\nc: 3\n", "",
       "yaml: line 4: control characters are not allowed"},
      {"a control byte last of sixteen", "abcdefghij: klm\x02\n", "",
       "yaml: line 1: control characters are not allowed"},
      {"line feeds in runs", "a: 1\n\n\n\n\n\n\n\nb: 2\n\n\n\nc: 3\n", R"({"a":1,"b":2,"c":3})"},
      {"tabs and other characters inside long lines",
       "key: some text\twith a tab and caf\xc3\xa9 au lait, ~{}[]<>|\n",
       "{\"key\":\"some text\\twith a tab and caf\xc3\xa9 au lait, ~{}[]\\u003c\\u003e|\"}"},
      {"C1 control", "a: \xc2\x80\n", "", "control characters are not allowed"},
      {"binary file", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, "", "yaml: line 1: "},
      {"UTF-8 byte order mark",
       "\xef\xbb\xbf"
       "a: 1\n",
       R"({"a":1})"},
      {"byte order mark later starts a line, then breaks its indentation",
       "a: 1\n\xef\xbb\xbf"
       "b: 2\n",
       "", "yaml: line 2: did not find expected key"},
      {"UTF-16LE",
       "\xff\xfe"
       "a\0:\0 \0\xe9\0\n\0"sv,
       "{\"a\":\"\xc3\xa9\"}"},
      {"UTF-16BE with a surrogate pair", "\xfe\xff\0a\0:\0 \xd8\x3d\xde\0"sv,
       "{\"a\":\"\xf0\x9f\x98\x80\"}"},
      {"UTF-16 of odd length",
       "\xff\xfe"
       "a\0:"sv,
       "", "incomplete UTF-16 character"},
      {"UTF-16 with a NUL",
       "\xff\xfe"
       "a\0:\0\0\0"sv,
       "", "control characters are not allowed"},
      {"carriage returns", "a: 1\r\nb: [x,\r\n  y]\r\n", R"({"a":1,"b":["x","y"]})"},
      // Decoded data is not checked like the input: each invalid byte is written as \ufffd,
      // and keys that become equal so are read back as one.
      {"binary data that is not UTF-8", "a: !!binary gEHDqf8=\n", R"({"a":"\ufffdAé\ufffd"})"},
      {"binary keys that read back alike",
       "!!binary gA==: 1\n!!binary gQ==: 2\n!!binary QQ==: 3\n\"\xef\xbf\xbd\": 4\n",
       R"({"A":3,"\ufffd":1,"\ufffd":2,"�":4})"},
  });
}

// Where the parts of a document were written, kept by the decoding that gives its value: the
// value at a location, or a key of the mapping there; what aliases and merge keys bring in is
// marked where it was written.
TEST(ParseYAMLToValueMarks, FindTheNodeOfALocation) {
  struct MarkCase {
    std::string_view name;
    std::string_view yaml;
    // The steps from the root to a value; an empty location is the root itself.
    json::Location location;
    // Unset, the place of the value at the location is wanted. Set, it is the place of that key in
    // the mapping there, and the empty string is a key like any other.
    std::optional<std::string> key;
    // Line and column both count from 1.
    Mark want;
  };
  using json::Step;
  const std::string_view merged = "base: &b {x: 1}\nm:\n  <<: *b\n  y: 2\n";
  const std::string_view dotted = "a: {b: {c: 1}}\na.b: {c: 2}\n";
  for (const MarkCase& c : std::vector<MarkCase>{
           {"the document", "# a comment\nname: x\n", {}, {}, {2, 1}},
           {"an empty document", "", {}, {}, {1, 1}},
           {"a nested value", "a: 1\nb:\n  c: x\n", {Step::Key("b"), Step::Key("c")}, {}, {3, 6}},
           {"a nested mapping", "a: 1\nb:\n  c: x\n", {Step::Key("b")}, {}, {3, 3}},
           {"a flow item",
            "s:\n  - x\n  - {k: v}\n",
            {Step::Key("s"), Step::Index(1), Step::Key("k")},
            {},
            {3, 9}},
           {"a key", "m:\n  a: 1\n  bad: 2\n", {Step::Key("m")}, "bad", {3, 3}},
           {"a key of the root", "a: 1\nbad: 2\n", {}, "bad", {2, 1}},
           {"a key the mapping lacks: the mapping", "m:\n  a: 1\n", {Step::Key("m")}, "b", {2, 3}},
           {"the empty key", "m: {\"\": 1}\n", {Step::Key("m")}, "", {1, 5}},
           // Keys holding "." are steps of their own: no text to split, nothing ambiguous.
           {"a key with a dot", dotted, {Step::Key("a.b"), Step::Key("c")}, {}, {2, 10}},
           {"the keys the dotted text would also name",
            dotted,
            {Step::Key("a"), Step::Key("b"), Step::Key("c")},
            {},
            {1, 12}},
           {"a key with a dot, as the key concerned",
            "m: {x.y: 1}\n",
            {Step::Key("m")},
            "x.y",
            {1, 5}},
           {"an alias, at the alias", "base: &b {x: 1}\nuse: *b\n", {Step::Key("use")}, {}, {2, 6}},
           {"inside an alias, where the anchor wrote it",
            "base: &b {x: 1}\nuse: *b\n",
            {Step::Key("use"), Step::Key("x")},
            {},
            {1, 14}},
           {"a merged value", merged, {Step::Key("m"), Step::Key("x")}, {}, {1, 14}},
           {"a written value beside a merge", merged, {Step::Key("m"), Step::Key("y")}, {}, {4, 6}},
           {"a key of data that is not UTF-8, as the value reads it",
            "!!binary gA==: {x: 1}\n",
            {Step::Key("\xef\xbf\xbd"), Step::Key("x")},
            {},
            {1, 20}},
           {"a path that leads nowhere: its deepest part",
            "a: {b: 1}\n",
            {Step::Key("a"), Step::Key("zz")},
            {},
            {1, 4}},
           {"an index beyond the items", "a: [x]\n", {Step::Key("a"), Step::Index(3)}, {}, {1, 4}},
       }) {
    SCOPED_TRACE(c.name);
    MarkTree marks;
    auto value = ParseYAMLToValue(c.yaml, &marks);
    ASSERT_TRUE(value.has_value()) << value.error().message();
    // Decodes the document a second time without a mark tree, so that a change made only while
    // recording marks would be noticed.
    EXPECT_EQ(*value, *ParseYAMLToValue(c.yaml)) << "the marks change nothing of the value";
    Mark got = FindMark(marks, c.location, c.key);
    // Line and column are compared apart, which lets a failure show which of them is off.
    EXPECT_EQ(got.line, c.want.line);
    EXPECT_EQ(got.column, c.want.column);
  }
}

TEST(ParseYAMLToValueMarks, PlaceTheProblemOfADocumentThatFails) {
  struct ErrorCase {
    std::string_view name;
    std::string_view yaml;
    Mark want;
  };
  for (const ErrorCase& c : std::vector<ErrorCase>{
           {"a syntax error, where libyaml stopped", "a: 1\nb: [x,\n", {3, 1}},
           {"a key twice, at the second", "a: 1\nb: 2\na: 3\n", {3, 1}},
           {"a tag that does not fit, at its node", "a: 1\nb: !!int abc\n", {2, 4}},
           {"a control character, on its line", "a: 1\nb: \x01\n", {2, 1}},
           {"an unknown alias", "a: 1\nb: *x\n", {2, 4}},
           {"a fatal problem after a key twice, at the fatal one",
            "a:\n  x: 1\n  x: 2\nb: !!int abc\n",
            {4, 4}},
           // What JSON cannot hold is met with the keys sorted: "a" before "z".
           {"an infinity, at its value", "z: .nan\na:\n  list: [1, -.inf]\n", {3, 13}},
           {"a mapping with a key that is not a string, at the mapping",
            "a:\n  b: 1\n  c:\n    1: x\n",
            {4, 5}},
       }) {
    SCOPED_TRACE(c.name);
    MarkTree marks;
    Mark at;
    auto value = ParseYAMLToValue(c.yaml, &marks, &at);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message(), ParseYAMLToJSON(c.yaml).error().message());
    EXPECT_EQ(at.line, c.want.line);
    EXPECT_EQ(at.column, c.want.column);
  }
}

// Mutated documents must give JSON or an error, never a crash or a hang.
TEST(ParseYAMLToJSONTest, MutatedInputGivesJSONOrError) {
  // Holds a merge, aliases, a timestamp, binary data, a block scalar, an explicit key and a second
  // document close together, so that a few edits can reach many different paths of the parser.
  const std::string seed =
      "base: &b {x: 1, y: [a, 'b', \"c\"]}\n"
      "job:\n"
      "  <<: *b\n"
      "  when: 2001-12-14t21:59:43.10-05:00\n"
      "  list:\n"
      "    - !!binary aGVsbG8=\n"
      "    - |\n"
      "      text\n"
      "    - {k: 0x1F, j: .5, ? q : ~}\n"
      "  other: *b\n"
      "...\n"
      "--- next\n";
  // The seed is constant and the standard fixes the sequence of this engine, so each run makes the
  // same 3000 documents. The remainders below keep it that way, while the distribution classes may
  // give other numbers with another library.
  std::mt19937 random(12345);
  // Mostly characters that mean something in YAML, which change the structure more often than
  // letters would.
  const std::string alphabet = "-:[]{},&*!|>'\"#?% \n\t<>a0.~\\";
  for (int round = 0; round < 3000; ++round) {
    std::string yaml = seed;
    int edits = 1 + static_cast<int>(random() % 4);
    // The size is used as a divisor below and must not be zero.
    for (int e = 0; e < edits && !yaml.empty(); ++e) {
      size_t at = random() % yaml.size();
      switch (random() % 4) {
        case 0:
          yaml[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          yaml.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        case 2:
          // Removes one to eight bytes; near the end, erase takes only what is left.
          yaml.erase(at, 1 + random() % 8);
          break;
        default:
          // Any byte value may come up, so the checks for control characters and invalid UTF-8 are
          // exercised too.
          yaml[at] = static_cast<char>(random() % 256);
      }
    }
    // A failure prints the whole edited document, which is enough to repeat it without counting
    // rounds.
    SCOPED_TRACE(yaml);
    auto result = ParseYAMLToJSON(yaml);
    expectSameValue(yaml, result);
    // Keeping the marks changes nothing of the outcome.
    MarkTree marks;
    Mark error_at;
    auto marked = ParseYAMLToValue(yaml, &marks, &error_at);
    // Stops at the first document on which the two disagree, as the checks below rely on the
    // outcomes being the same.
    ASSERT_EQ(marked.has_value(), result.has_value());
    if (!marked) {
      // Lines count from 1, so a zero would be no place in the document: each failure has to set
      // one.
      EXPECT_NE(error_at.line, 0u);
    }
    if (result.has_value()) {
      ASSERT_TRUE(json::ParseJson(*result, json::KeyOrder::kText).has_value()) << *result;
    } else {
      // Both stages, unmarshalling the YAML and marshalling the JSON, put their own words behind
      // this common start.
      ASSERT_THAT(result.error().message(), StartsWith("failed to "));
    }
  }
}

}  // namespace
}  // namespace orvctl::yaml
