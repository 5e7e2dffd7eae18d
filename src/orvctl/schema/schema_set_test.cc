// The carried schema set: how its files fit together, and the verdicts and violation lines that
// the set gives on small workspace documents.

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/base/files.h"
#include "orvctl/json/json_value.h"
#include "orvctl/schema/embedded_fs.h"
#include "orvctl/schema/validate_schema.h"

namespace orvctl::schema {
namespace {

using json::JsonValue;

// The text of member `key` of `doc`, or "" when it has none that is text.
std::string textMember(const JsonValue& doc, std::string_view key) {
  // A missing member and an empty text look the same to the caller, so the expected values in the
  // tests below are non-empty.
  const JsonValue* member = doc.Find(key);
  return member != nullptr && member->is_string() ? member->string() : "";
}

// The value at the end of the path of member names `keys`, or null when there is none.
JsonValue at(const JsonValue& doc, std::initializer_list<std::string_view> keys) {
  // Returns a copy, so the result does not depend on `doc` staying alive. With no keys it is a
  // copy of the whole document.
  const JsonValue* node = &doc;
  for (std::string_view key : keys) {
    node = node->Find(key);
    if (node == nullptr) return JsonValue();
  }
  return *node;
}

// Every ".json" file of the set, by path, parsed; a file that does not parse fails the test.
std::map<std::string, JsonValue> loadSet(const std::string& dir = "json-schemas") {
  std::map<std::string, JsonValue> files;
  auto entries = EmbeddedFS::ReadDir(dir);
  // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
  // function that returns a map. The explicit exits after the checks take over that part: an
  // unreadable directory ends this call, while a file that cannot be read or parsed is only left
  // out of the map.
  EXPECT_TRUE(entries.has_value());
  if (!entries) {
    return files;
  }
  for (const EmbeddedEntry& entry : *entries) {
    const std::string path = dir + "/" + entry.name;
    if (entry.is_dir) {
      // Keys are full paths, so files of the same name in two directories do not collide and
      // merge() leaves none behind.
      files.merge(loadSet(path));
      continue;
    }
    if (!path.ends_with(".json")) {
      continue;
    }
    auto text = EmbeddedFS::ReadFile(path);
    EXPECT_TRUE(text.has_value()) << path;
    if (!text) {
      continue;
    }
    auto doc = json::ParseJson(*text, json::KeyOrder::kText);
    EXPECT_TRUE(doc.has_value()) << path << " is not JSON";
    if (doc) files.emplace(path, std::move(*doc));
  }
  return files;
}

// Every "$ref" value anywhere below `node`.
void collectRefs(const JsonValue& node, std::vector<std::string>& refs) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.members()) {
      // Only a text value counts as a reference. If "$ref" holds something else, for instance
      // because it is the name of a property inside "properties", the walk goes on into that value
      // and finds the references below it.
      if (key == "$ref" && value.is_string()) {
        refs.push_back(value.string());
      } else {
        collectRefs(value, refs);
      }
    }
  } else if (node.is_array()) {
    for (const JsonValue& value : node.array()) {
      collectRefs(value, refs);
    }
  }
}

// The pool registers each file under its base name and then meets the "$id" inside it. With both
// equal they resolve to one key for one schema, and a reference by file name and one by "$id" lead
// to the same place. An "$id" copied from another file would make registration fail with "is
// defined twice"; this test names the file at fault.
TEST(SchemaSet, FilesDeclareDraft07AndTheirBaseNameAsId) {
  const auto files = loadSet();
  // The exact count also catches a file that was dropped from the embedded set or added without a
  // look at these tests. It includes the 25 step files that StepsAreOfferedInCatalogueOrder
  // counts.
  EXPECT_EQ(files.size(), 34u);
  std::set<std::string> ids;
  for (const auto& [path, doc] : files) {
    SCOPED_TRACE(path);
    EXPECT_EQ(textMember(doc, "$schema"), "http://json-schema.org/draft-07/schema#");
    EXPECT_EQ(textMember(doc, "$id"), base::BaseName(path));
    // insert() returns false in `second` for an id seen before. Comparing with the base name is
    // not enough, because two directories could hold files of the same name.
    EXPECT_TRUE(ids.insert(textMember(doc, "$id")).second) << "duplicate $id";
  }
}

// References must be equal to a file's "$id", which rules out directories and also fragments such
// as "stage-schema.json#/definitions/x": the set contains whole file names only. That is why a
// file can be moved to another directory without touching the files that refer to it.
TEST(SchemaSet, ReferencesAreBareNamesOfFilesInTheSet) {
  const auto files = loadSet();
  std::set<std::string> ids;
  // The ids are collected in a pass of their own, because a file may refer to one that comes later
  // in the map.
  for (const auto& [path, doc] : files) {
    ids.insert(textMember(doc, "$id"));
  }
  std::set<std::string> referenced;
  for (const auto& [path, doc] : files) {
    SCOPED_TRACE(path);
    std::vector<std::string> refs;
    collectRefs(doc, refs);
    for (const std::string& ref : refs) {
      EXPECT_EQ(ref.find('/'), std::string::npos) << ref;
      EXPECT_TRUE(ids.contains(ref)) << ref;
      referenced.insert(ref);
    }
  }
  // Only the five roots stand on their own; everything else is reachable by reference.
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    const bool root = id == "schema.json" || id == "workflow-schema.json" ||
                      id == "dut-schema.json" || id == "dut-pre-post-schema.json" ||
                      id == "storage-schema.json";
    // EXPECT_NE on two booleans demands that exactly one is true: a root must not be referenced,
    // and any other file must be. A new step file that no schema mentions has false on both sides
    // and fails, and so does a root that another file starts to use, with true on both sides.
    EXPECT_NE(referenced.contains(id), root);
  }
}

// The order of the alternatives is checked as well as their presence, and in both places that
// offer steps: the stages of a test and the pre-/post-stage lists. The wanted list is built from
// the directory, so a new step file fails here until both "anyOf" lists name it.
TEST(SchemaSet, StepsAreOfferedInCatalogueOrder) {
  // The step kinds are the files of teststeps, offered in name order but for qemu.json, which
  // stands after sleep.json.
  std::vector<std::string> want;
  auto entries = EmbeddedFS::ReadDir("json-schemas/teststeps");
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  for (const EmbeddedEntry& entry : *entries) {
    // Takes the entries in the order ReadDir gives them, which is the name order the lists are
    // compared with. Subdirectories are not entered, unlike in loadSet.
    if (!entry.is_dir && entry.name.ends_with(".json")) want.push_back(entry.name);
  }
  ASSERT_EQ(want.size(), 25u);
  auto qemu = std::find(want.begin(), want.end(), "qemu.json");
  auto sleep = std::find(want.begin(), want.end(), "sleep.json");
  // rotate() below needs qemu to stand before sleep and both to exist; with an end iterator or the
  // reverse order its range would be invalid. Hence ASSERT, which leaves the test at once.
  ASSERT_TRUE(qemu != want.end() && sleep != want.end() && qemu < sleep);
  // Moves one element behind another and shifts those between them forward: qemu, robot, sleep
  // becomes robot, sleep, qemu. The end of the range is sleep + 1 so that sleep itself is shifted
  // too.
  std::rotate(qemu, qemu + 1, sleep + 1);
  const auto files = loadSet();
  // The two lists sit at different depths: below properties, steps and items for a stage, and
  // directly below items for the pre-/post list. files.at() throws if the file is gone, while a
  // changed structure inside the file makes at() return null, which the array check in the loop
  // reports.
  for (const auto& [path, list] :
       {std::pair{"json-schemas/stage-schema.json", at(files.at("json-schemas/stage-schema.json"),
                                                       {"properties", "steps", "items", "anyOf"})},
        std::pair{"json-schemas/pre-post-schema.json",
                  at(files.at("json-schemas/pre-post-schema.json"), {"items", "anyOf"})}}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(list.is_array());
    std::vector<std::string> got;
    for (const JsonValue& alternative : list.array()) {
      // An alternative without a textual "$ref" adds an empty string instead of being skipped, so
      // a schema written inline shows up as a difference.
      got.push_back(textMember(alternative, "$ref"));
    }
    EXPECT_EQ(got, want);
  }
}

// A test document whose only stage has `yaml` (one line, flow style) as its first step.
std::string step(std::string_view yaml) {
  // The step always ends up at stages.0.steps.0, the path that badStep and the expected lines rely
  // on. It has to be flow style on one line, because a second line would need the indentation of
  // the list item it is put into. The rest of the document is valid, so any violation comes from
  // the step.
  return "name: t\ndescription: d\nstages:\n- name: s\n  steps:\n  - " + std::string(yaml) + "\n";
}

// The error text of ValidateSchema for these violation lines, in order.
std::string invalid(std::initializer_list<std::string_view> violations) {
  // Two lines "a" and "b" give "invalid YAML:\n- a\n- b". There is no newline at the end, which
  // matters for the prefix comparison in expectVerdicts.
  std::string text = "invalid YAML:";
  for (std::string_view violation : violations) {
    text += "\n- " + std::string(violation);
  }
  return text;
}

// The error text for a first step that matches no step kind: the anyOf line, then the lines of
// the closest kind.
std::string badStep(std::initializer_list<std::string_view> closest) {
  // Usable only with documents made by step(), because the path in the anyOf line is fixed. With
  // an empty list just the heading and the anyOf line are left, which is meant for cases that set
  // `prefix`.
  std::string text = invalid({"stages.0.steps.0: Must validate at least one schema (anyOf)"});
  for (std::string_view violation : closest) {
    text += "\n- " + std::string(violation);
  }
  return text;
}

// Filled by position, so new members belong at the end and need a default, as `prefix` has. `what`
// only labels a failure and points to a literal, while `yaml` and `want` own their text because
// step(), invalid() and badStep() build it at run time.
struct Case {
  std::string_view what;
  std::string yaml;
  std::string want;  // "" when the document is valid
  // Only the first lines are pinned: the closest kind by score is then another kind than the
  // one the step names, and its lines say little about this rule.
  bool prefix = false;
};

// Each case is checked on its own and a failure does not stop the loop, so one run shows every
// case that differs. Unless `prefix` is set, the whole error text is compared: an additional line,
// a missing one or another order fails the case.
void expectVerdicts(Schema schema, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Status got = ValidateSchema(c.yaml, schema);
    if (c.want.empty()) {
      // The message after << is evaluated only when the expectation fails. That is needed here, as
      // error() may be called only on a result that holds an error.
      EXPECT_TRUE(got.has_value()) << got.error().message();
      continue;
    }
    // A document that is valid against expectation is reported and skipped, because the
    // comparisons below read error().
    if (got.has_value()) {
      ADD_FAILURE() << "valid, want:\n" << c.want;
      continue;
    }
    if (c.prefix) {
      // The added newline demands that the last pinned line is complete and that at least one more
      // line follows. For badStep({}) the text must begin with "invalid YAML:" and the full anyOf
      // line, then go on with the lines of whichever kind came closest.
      EXPECT_TRUE(got.error().message().starts_with(c.want + "\n")) << got.error().message();
    } else {
      EXPECT_EQ(got.error().message(), c.want);
    }
  }
}

// Each faulty document differs from a valid one in a single point, so exactly one violation line
// is expected. Two cases depend on how YAML is read: a lone ~ is null and is refused as a wrong
// type, unlike the empty document in TestDocuments, and an unquoted no is text, so it does not
// pass as a boolean.
TEST(SchemaSet, WorkflowDocuments) {
  expectVerdicts(
      Schema::WorkflowSchema,
      {
          {"complete",
           "name: wf\n"
           "description: d\n"
           "runs-on: dut-example-label\n"
           "disabled: true\n",
           ""},
          {"without runs-on", "name: wf\ndescription: d\n", invalid({"runs-on is required"})},
          {"with an extra key", "name: wf\ndescription: d\nruns-on: x\nlabels: [a]\n",
           invalid({"Additional property labels is not allowed"})},
          {"top level null", "~\n", invalid({"Invalid type. Expected: object, given: null"})},
          {"disabled given as no", "name: wf\ndescription: d\nruns-on: x\ndisabled: no\n",
           invalid({"disabled: Invalid type. Expected: boolean, given: string"})},
      });
}

// An empty document counts as an empty mapping.
TEST(SchemaSet, TestDocuments) {
  // The empty document therefore reports three missing keys and no wrong type. "[array,string]" is
  // the text that the schema compiler makes from a list of types, in the order the schema gives
  // them; a pre-stage mapping fits neither. The variables and defaults cases separate two rules:
  // the values inside may have any shape, but the container must be a mapping. A quoted "true"
  // stays text and is no boolean.
  expectVerdicts(
      Schema::TestSchema,
      {
          {"empty document", "",
           invalid({"name is required", "description is required", "stages is required"})},
          {"pre- and post-stage as strings",
           "name: t\n"
           "description: d\n"
           "pre-stage: flash-and-boot\n"
           "post-stage: power-off\n"
           "stages: []\n",
           ""},
          {"pre-stage as a list of steps",
           "name: t\n"
           "description: d\n"
           "pre-stage:\n"
           "- cmd: sleep\n"
           "  name: settle\n"
           "  parameters:\n"
           "    duration: 5s\n"
           "stages: []\n",
           ""},
          {"pre-stage as a mapping",
           "name: t\ndescription: d\npre-stage:\n  cmd: sleep\nstages: []\n",
           invalid({"pre-stage: Invalid type. Expected: [array,string], given: object"})},
          {"variables and defaults of any shape",
           "name: t\n"
           "description: d\n"
           "variables:\n"
           "  count: 3\n"
           "  nested: {a: [1, 2]}\n"
           "defaults:\n"
           "  host: \"[[attributes.Host]]\"\n"
           "stages: []\n",
           ""},
          {"variables as a sequence", "name: t\ndescription: d\nvariables: [a, b]\nstages: []\n",
           invalid({"variables: Invalid type. Expected: object, given: array"})},
          {"defaults as a sequence", "name: t\ndescription: d\ndefaults: [a]\nstages: []\n",
           invalid({"defaults: Invalid type. Expected: object, given: array"})},
          {"binary-not-required",
           "name: t\n"
           "description: d\n"
           "binary-not-required: false\n"
           "stages: []\n",
           ""},
          {"binary-not-required as text",
           "name: t\n"
           "description: d\n"
           "binary-not-required: \"true\"\n"
           "stages: []\n",
           invalid({"binary-not-required: Invalid type. Expected: boolean, given: string"})},
          {"stages as a mapping", "name: t\ndescription: d\nstages:\n  name: s\n",
           invalid({"stages: Invalid type. Expected: array, given: object"})},
          {"unknown key", "name: t\ndescription: d\nstages: []\ntimeout: 5m\n",
           invalid({"Additional property timeout is not allowed"})},
      });
}

// Some names are refused through a "not" schema, whose message tells neither the name nor the
// reason. The match is not simply case-insensitive: Setup and teardown are refused, SETUP is
// accepted. "Teardown later" puts the name in the second stage, which shows that the rule applies
// beyond the first one and that the path counts from 0, hence stages.1.name. An empty list of
// steps is valid, while leaving out the key is not.
TEST(SchemaSet, Stages) {
  expectVerdicts(
      Schema::TestSchema,
      {
          {"stage named Setup", "name: t\ndescription: d\nstages:\n- name: Setup\n  steps: []\n",
           invalid({"stages.0.name: Must not validate the schema (not)"})},
          {"stage named teardown",
           "name: t\n"
           "description: d\n"
           "stages:\n"
           "- name: teardown\n"
           "  steps: []\n",
           invalid({"stages.0.name: Must not validate the schema (not)"})},
          {"stage named SETUP", "name: t\ndescription: d\nstages:\n- name: SETUP\n  steps: []\n",
           ""},
          {"stage named Teardown later",
           "name: t\n"
           "description: d\n"
           "stages:\n"
           "- name: main\n"
           "  steps: []\n"
           "- name: Teardown\n"
           "  steps: []\n",
           invalid({"stages.1.name: Must not validate the schema (not)"})},
          {"empty steps", "name: t\ndescription: d\nstages:\n- name: s\n  steps: []\n", ""},
          {"without steps", "name: t\ndescription: d\nstages:\n- name: s\n",
           invalid({"stages.0: steps is required"})},
          {"without name", "name: t\ndescription: d\nstages:\n- steps: []\n",
           invalid({"stages.0: name is required"})},
          {"stage given as text", "name: t\ndescription: d\nstages:\n- build\n",
           invalid({"stages.0: Invalid type. Expected: object, given: string"})},
          {"extra key",
           "name: t\n"
           "description: d\n"
           "stages:\n"
           "- name: s\n"
           "  steps: []\n"
           "  parallel: true\n",
           invalid({"stages.0: Additional property parallel is not allowed"})},
      });
}

// Attribute values must be text, so the quotes decide: Port: "22" is accepted, while a bare 22 is
// read as an integer and refused at attributes.Port. A fault in a top-level key has no path in
// front of its message, as the "label is required" line shows.
TEST(SchemaSet, DUTDocuments) {
  expectVerdicts(Schema::DUTSchema,
                 {
                     {"complete",
                      "name: Example-DUT\n"
                      "label: lab\n"
                      "attributes:\n"
                      "  Host: \"10.0.0.2\"\n"
                      "  Port: \"22\"\n"
                      "reservation-system: calendar\n",
                      ""},
                     {"numeric attribute", "name: d\nlabel: l\nattributes:\n  Port: 22\n",
                      invalid({"attributes.Port: Invalid type. Expected: string, given: integer"})},
                     {"without label", "name: d\n", invalid({"label is required"})},
                     {"extra key", "name: d\nlabel: l\nowner: me\n",
                      invalid({"Additional property owner is not allowed"})},
                 });
}

// Exactly one of pre-stage and post-stage must be present. With both, each alternative of the
// oneOf matches and only the oneOf line is printed; with neither, a line of a failed alternative
// follows, here "pre-stage is required". The bad step gives no oneOf line, so that rule looks only
// at which key is there, while the step is reported by its own path, post-stage.0. The schema does
// not know the name of the file, which is why post-stage in a pre.yaml is valid.
TEST(SchemaSet, DUTPrePostDocuments) {
  expectVerdicts(
      Schema::DUTPrePostSchema,
      {
          {"pre-stage only",
           "pre-stage:\n"
           "- cmd: sleep\n"
           "  name: settle\n"
           "  parameters:\n"
           "    duration: 5s\n",
           ""},
          {"post-stage only, as in a pre.yaml",
           "post-stage:\n"
           "- cmd: sleep\n"
           "  name: settle\n"
           "  parameters:\n"
           "    duration: 5s\n",
           ""},
          {"pre-stage as text, with defaults", "pre-stage: power-cycle\ndefaults:\n  host: h\n",
           ""},
          {"both", "pre-stage: a\npost-stage: b\n",
           invalid({"Must validate one and only one schema (oneOf)"})},
          {"neither", "defaults:\n  host: h\n",
           invalid({"Must validate one and only one schema (oneOf)", "pre-stage is required"})},
          {"a bad step", "post-stage:\n- cmd: sleep\n  name: settle\n",
           invalid({"post-stage.0: Must validate at least one schema (anyOf)",
                    "post-stage.0: parameters is required"})},
          {"extra key", "pre-stage: a\nstages: []\n",
           invalid({"Additional property stages is not allowed"})},
      });
}

// The pattern takes an optional leading slash and then one or more parts, each with at least one
// character other than a slash and at most one slash after it. "/tmp/data/" splits into "/",
// "tmp/" and "data/". A lone "/" has no part left, and in "a//b" the second slash can start none.
// Keys are restricted as well: "x-1" and even the empty key pass, but "a.b" is refused, and as an
// additional property it is reported at `paths` and not at the key.
TEST(SchemaSet, StorageConfigurations) {
  expectVerdicts(Schema::StorageSchema,
                 {
                     {"complete",
                      "name: fw\n"
                      "uri: orvctl://fw\n"
                      "commands: [mount -a]\n"
                      "paths:\n"
                      "  bin: bin\n"
                      "  data_dir: /tmp/data/\n"
                      "  x-1: a/b/c\n"
                      "  \"\": bin\n",
                      ""},
                     {"without uri", "name: fw\n", invalid({"uri is required"})},
                     {"empty path", "name: fw\nuri: u\npaths:\n  p: \"\"\n",
                      invalid({"paths.p: Does not match pattern '^(/)?([^/\\0]+(/)?)+$'"})},
                     {"lone slash", "name: fw\nuri: u\npaths:\n  p: /\n",
                      invalid({"paths.p: Does not match pattern '^(/)?([^/\\0]+(/)?)+$'"})},
                     {"double slash", "name: fw\nuri: u\npaths:\n  p: a//b\n",
                      invalid({"paths.p: Does not match pattern '^(/)?([^/\\0]+(/)?)+$'"})},
                     {"key with a dot", "name: fw\nuri: u\npaths:\n  a.b: bin\n",
                      invalid({"paths: Additional property a.b is not allowed"})},
                     {"numeric path", "name: fw\nuri: u\npaths:\n  p: 7\n",
                      invalid({"paths.p: Invalid type. Expected: string, given: integer"})},
                     {"commands as text", "name: fw\nuri: u\ncommands: mount -a\n",
                      invalid({"commands: Invalid type. Expected: array, given: string"})},
                 });
}

// One step of each kind that uses every key the kind admits.
TEST(SchemaSet, EveryStepKindWithAllItsKeys) {
  // There is one case for each of the 25 step files. A step is valid as soon as one kind accepts
  // it, so a pass shows that no key was dropped from the kind's schema or misspelt there. The case
  // label is the file's name, while `cmd` holds the identifier, and the two can differ:
  // bios-get-setting goes with "get bios setting" and secureboot-management with "Secure Boot
  // Management". A new kind or key has to be added here by hand.
  expectVerdicts(
      Schema::TestSchema,
      {
          {"archive",
           step(
               "{cmd: archive, transport: {proto: local}, options: {timeout: 5m, path: /tmp/work}, "
               "parameters: {path: /var/log/syslog, name: syslog.txt}}"),
           ""},
          {"binarly",
           step("{cmd: binarly report, name: Scan, options: {timeout: 1h}, "
                "parameters: {token: \"[[secrets.BINARLY_TOKEN]]\", file_path: firmware.bin}}"),
           ""},
          {"bios-certificate-management",
           step("{cmd: bios certificate management, name: Certificates, transport: {proto: ssh, "
                "options: {host: \"[[attributes.Host]]\", user: root, password: secret}}, "
                "parameters: {command: update, password: bios, cert_path: cert.pem, "
                "key_path: key.pem, expect: {should_fail: false}}}"),
           ""},
          {"bios-get-setting",
           step("{cmd: get bios setting, name: Read settings, transport: {proto: local}, "
                "parameters: {expect: [{option: SecureBoot, value: Enable}]}}"),
           ""},
          {"bios-set-setting",
           step("{cmd: set bios setting, name: Write settings, transport: {proto: local}, "
                "parameters: {password: bios, key_path: key.pem, "
                "bios_options: [{option: SecureBoot, value: Disable, should_fail: true}]}}"),
           ""},
          {"chipsec",
           step(
               "{cmd: chipsec, name: CHIPSEC, transport: {proto: local}, "
               "parameters: {platform: ADL, pch: ADP, modules: [common.bios_wp, common.spi_lock]}}"),
           ""},
          {"cmd",
           step("{cmd: cmd, name: Echo, transport: {proto: local}, parameters: {executable: echo, "
                "args: [hello], working_dir: /tmp, report_only: false, expect: [{regex: hel+o}], "
                "variable: greeting}}"),
           ""},
          {"copy",
           step("{cmd: copy, name: Copy, transport: {proto: local}, parameters: {source: a, "
                "destination: b, recursive: true, variable: copied}}"),
           ""},
          {"cpuload",
           step("{cmd: cpuload, name: Load, transport: {proto: local}, "
                "parameters: {args: [\"--verbose\"], cpus: [0, 1], duration: 1m, "
                "expect: {general: [{option: CPUsLogical, value: \"8\"}], individual: [{cpus: [0], "
                "option: BusyFrequency, value: \"3000\"}]}}}"),
           ""},
          {"cpuset",
           step("{cmd: cpuset, name: Cores, transport: {proto: local}, parameters: {command: core, "
                "cores: [2, 3], arg: deactivate}}"),
           ""},
          {"cpustats",
           step("{cmd: cpustats, name: Stats, transport: {proto: local}, "
                "parameters: {interval: \"5\", expect: {individual: [{cpus: [1], option: CStates, "
                "value: C10}]}}}"),
           ""},
          {"dutctl",
           step("{cmd: dutctl, name: Power, parameters: {host: dutctl.lab, uart: 1, "
                "command: serial, args: [read], input: help, expect: [{regex: ok}]}}"),
           ""},
          {"firmware-version",
           step("{cmd: firmware version, name: Version, transport: {proto: local}, "
                "parameters: {format: triplet, expect: {version: 1.2.3}}}"),
           ""},
          {"fwhunt",
           step("{cmd: fwhunt, name: Hunt, options: {path: /tmp}, parameters: {path: firmware.bin, "
                "rules_dirs: [rules], rules: [BRLY-2021-001], report_only: true}}"),
           ""},
          {"fwts",
           step("{cmd: fwts, name: FWTS, transport: {proto: local}, "
                "parameters: {flags: [\"--batch\"], report_only: false}}"),
           ""},
          {"hsi", step("{cmd: hsi, name: HSI, transport: {proto: local}}"), ""},
          {"hwaas",
           step("{cmd: hwaas, name: HWaaS, parameters: {command: power, args: [true, 3], "
                "host: hwaas.lab, context_id: ctx, device_id: dev, machine_name: machine, "
                "version: v1, image: boot.img}}"),
           ""},
          {"pikvm",
           step("{cmd: pikvm, name: Type, parameters: {command: keyboard, "
                "host: \"https://pikvm.lab\", auth: {username: admin, password: admin}, "
                "keyboard: {text: reboot}}}"),
           ""},
          {"ping",
           step("{cmd: ping, name: Ping, parameters: {host: \"[[attributes.Host]]\", port: 22, "
                "expect: {should_fail: true}}}"),
           ""},
          {"robot",
           step("{cmd: robot, name: Robot, transport: {proto: local}, "
                "parameters: {file_path: suite.robot, args: [\"--dryrun\"], report_only: true}}"),
           ""},
          {"s0ix-selftest",
           step("{cmd: s0ix-selftest, name: S0ix, transport: {proto: local}, "
                "options: {timeout: 10m}}"),
           ""},
          {"secureboot-management",
           step("{cmd: Secure Boot Management, name: Keys, transport: {proto: local}, "
                "parameters: {command: enroll-key, hierarchy: KEK, key_file: kek.key, "
                "custom_key_file: custom.key, cert_file: kek.crt, signing_key_file: pk.key, "
                "signing_cert_file: pk.crt, append: true, expect: {should_fail: false, "
                "secure_boot: true, setup_mode: false}}}"),
           ""},
          {"sleep", step("{cmd: sleep, name: Wait, parameters: {duration: 1m30s}}"), ""},
          {"qemu",
           step("{cmd: qemu, name: Boot, options: {timeout: 30m}, "
                "parameters: {executable: qemu-system-x86_64, firmware: OVMF.fd, image: disk.img, "
                "logfile: serial.log, nproc: 2, mem: 2048, steps: [{expect: {regex: \"Shell>\"}, "
                "timeout: 2m}, {send: reset}]}}"),
           ""},
          {"sysbench",
           step("{cmd: sysbench, name: Bench, transport: {proto: local}, parameters: {args: [cpu, "
                "run], expect: [{option: EventsPerSecond, value: \">1000\"}]}}"),
           ""},
      });
}

// Each step breaks one rule, so that the kind it names, or resembles most, is the closest one and
// its lines can be compared in full. The unknown cmd foo has the transport and executable of a cmd
// step, hence the complaint that it does not match "cmd". The cases with `prefix` put in a key
// that their own kind does not admit, which brings another kind closer; for them only the anyOf
// line is certain.
TEST(SchemaSet, StepRules) {
  // Conditions print a line of their own before the missing key. The keyboard case has two, an
  // "else" line and then a "then" line, because the test for keyboard is nested in the else branch
  // of the test for image. Required is not the same as non-null: fwhunt accepts parameters: ~ but
  // not a step without the key. In "array items[0,1] must be unique" the numbers are the positions
  // of the equal pair. The enum lines list the values in schema order, so reordering an enum
  // changes the expected text.
  expectVerdicts(
      Schema::TestSchema,
      {
          {"unknown cmd",
           step("{cmd: foo, name: n, transport: {proto: local}, parameters: {executable: echo}}"),
           badStep({"stages.0.steps.0.cmd: stages.0.steps.0.cmd does not match: \"cmd\""})},
          {"file name instead of identifier",
           step("{cmd: secureboot-management, name: n, transport: {proto: local}, "
                "parameters: {command: status}}"),
           badStep(
               {"stages.0.steps.0.cmd: stages.0.steps.0.cmd does not match: \"Secure Boot Management\""})},
          {"step given as text", step("echo hello"),
           badStep({"stages.0.steps.0: Invalid type. Expected: object, given: string"})},
          {"cmd without transport", step("{cmd: cmd, name: n, parameters: {executable: echo}}"),
           badStep({"stages.0.steps.0: transport is required"})},
          {"cmd without name",
           step("{cmd: cmd, transport: {proto: local}, parameters: {executable: echo}}"),
           badStep({"stages.0.steps.0: name is required"})},
          {"cmd without executable",
           step("{cmd: cmd, name: n, transport: {proto: local}, parameters: {args: [a]}}"),
           badStep({"stages.0.steps.0.parameters: executable is required"})},
          {"cmd with an unknown parameter",
           step("{cmd: cmd, name: n, transport: {proto: local}, parameters: {executable: echo, "
                "shell: bash}}"),
           badStep({"stages.0.steps.0.parameters: Additional property shell is not allowed"})},
          {"cmd with an unknown key",
           step("{cmd: cmd, name: n, transport: {proto: local}, parameters: {executable: echo}, "
                "retries: 3}"),
           badStep({"stages.0.steps.0: Additional property retries is not allowed"})},
          {"archive without name",
           step("{cmd: archive, transport: {proto: local}, parameters: {path: /var/log/syslog}}"),
           ""},
          {"sleep with options",
           step("{cmd: sleep, name: n, options: {timeout: 1m}, parameters: {duration: 10s}}"),
           badStep({}), true},
          {"sleep with transport",
           step("{cmd: sleep, name: n, transport: {proto: local}, parameters: {duration: 10s}}"),
           badStep({}), true},
          {"cpuset core without cores",
           step("{cmd: cpuset, name: n, transport: {proto: local}, parameters: {command: core, "
                "arg: activate}}"),
           badStep({"stages.0.steps.0.parameters: Must validate \"then\" as \"if\" was valid",
                    "stages.0.steps.0.parameters: cores is required"})},
          {"cpuset profile without cores",
           step("{cmd: cpuset, name: n, transport: {proto: local}, parameters: {command: profile, "
                "arg: balanced}}"),
           ""},
          {"pikvm image without image",
           step("{cmd: pikvm, name: n, parameters: {command: image, host: \"https://kvm\", "
                "auth: {username: u, password: p}}}"),
           badStep({"stages.0.steps.0.parameters: Must validate \"then\" as \"if\" was valid",
                    "stages.0.steps.0.parameters: image is required"})},
          {"pikvm keyboard without keyboard",
           step("{cmd: pikvm, name: n, parameters: {command: keyboard, host: \"https://kvm\", "
                "auth: {username: u, password: p}}}"),
           badStep({"stages.0.steps.0.parameters: Must validate \"else\" as \"if\" was not valid",
                    "stages.0.steps.0.parameters: Must validate \"then\" as \"if\" was valid",
                    "stages.0.steps.0.parameters: keyboard is required"})},
          {"pikvm screenshot",
           step("{cmd: pikvm, name: n, parameters: {command: screenshot, host: \"https://kvm\", "
                "auth: {username: u, password: p}}}"),
           ""},
          {"pikvm keyboard with keys",
           step("{cmd: pikvm, name: n, parameters: {command: keyboard, host: \"https://kvm\", "
                "auth: {username: u, password: p}, keyboard: {keys: [ControlLeft, AltLeft, "
                "Delete]}}}"),
           ""},
          {"pikvm keyboard with keys and text",
           step("{cmd: pikvm, name: n, parameters: {command: keyboard, host: \"https://kvm\", "
                "auth: {username: u, password: p}, keyboard: {keys: [Enter], text: hi}}}"),
           badStep(
               {"stages.0.steps.0.parameters.keyboard: Must validate one and only one schema (oneOf)"})},
          {"pikvm keyboard with neither",
           step("{cmd: pikvm, name: n, parameters: {command: keyboard, host: \"https://kvm\", "
                "auth: {username: u, password: p}, keyboard: {}}}"),
           badStep(
               {"stages.0.steps.0.parameters.keyboard: Must validate one and only one schema (oneOf)",
                "stages.0.steps.0.parameters.keyboard: keys is required"})},
          {"fwhunt with null parameters", step("{cmd: fwhunt, name: n, parameters: ~}"), ""},
          {"fwhunt without parameters", step("{cmd: fwhunt, name: n}"),
           badStep({"stages.0.steps.0: parameters is required"})},
          {"fwhunt without path", step("{cmd: fwhunt, name: n, parameters: {rules: [r]}}"),
           badStep({"stages.0.steps.0.parameters: path is required"})},
          {"hsi with parameters",
           step("{cmd: hsi, name: n, transport: {proto: local}, parameters: {level: 2}}"),
           badStep({}), true},
          {"s0ix-selftest with parameters",
           step("{cmd: s0ix-selftest, name: n, transport: {proto: local}, parameters: {}}"),
           badStep({}), true},
          {"dutctl with empty args",
           step("{cmd: dutctl, name: n, parameters: {host: h, command: power, args: []}}"),
           badStep({"stages.0.steps.0.parameters.args: Array must have at least 1 items"})},
          {"dutctl with a repeated arg",
           step(
               "{cmd: dutctl, name: n, parameters: {host: h, command: flash, args: [write, write]}}"),
           badStep({"stages.0.steps.0.parameters.args: array items[0,1] must be unique"})},
          {"cpustats expectation with another key",
           step("{cmd: cpustats, name: n, transport: {proto: local}, "
                "parameters: {expect: {general: [{option: Profile, value: balanced}], "
                "package: {temperature: \"80\"}}}}"),
           ""},
          {"cpustats general entry with another key",
           step(
               "{cmd: cpustats, name: n, transport: {proto: local}, "
               "parameters: {expect: {general: [{option: Profile, value: balanced, cpus: [0]}]}}}"),
           badStep(
               {"stages.0.steps.0.parameters.expect.general.0: Additional property cpus is not allowed"})},
          {"cpuload individual option of the general list",
           step("{cmd: cpuload, name: n, transport: {proto: local}, parameters: {duration: 10s, "
                "expect: {individual: [{cpus: [0], option: Profile, value: balanced}]}}}"),
           badStep(
               {"stages.0.steps.0.parameters.expect.individual.0.option: stages.0.steps.0.parameters.expect.individual.0.option must be one of the following: \"CStates\", \"AverageFrequency\", \"BusyFrequency\""})},
          {"sysbench unknown option",
           step("{cmd: sysbench, name: n, transport: {proto: local}, parameters: {args: [cpu], "
                "expect: [{option: Latency, value: \"1\"}]}}"),
           badStep(
               {"stages.0.steps.0.parameters.expect.0.option: stages.0.steps.0.parameters.expect.0.option must be one of the following: \"EventsPerSecond\", \"TotalTime\", \"TotalEvents\", \"LatencyMin\", \"LatencyAvg\", \"LatencyMax\", \"LatencyP95\", \"LatencySum\", \"AverageEventsPerThread\", \"AverageExecutionTimePerThread\""})},
      });
}

// The value of proto decides about options: ssh requires them and local forbids them. The ban is a
// schema of false, which gives the line "False always fails validation". An unknown proto without
// options gives only the enum line, as it takes the else branch like local and has nothing there
// to refuse.
TEST(SchemaSet, Transport) {
  // For ssh exactly one of password and identity_file must be given. Both together print just the
  // oneOf line; neither adds "password is required" from one alternative. Faults inside options,
  // such as a missing user or a port given as text, come without a "then" line, so these rules are
  // checked apart from the condition on proto. The path ~/.ssh/id_ed25519 is ordinary text in
  // YAML; only a ~ on its own means null.
  expectVerdicts(
      Schema::TestSchema,
      {
          {"ssh with password",
           step("{cmd: cmd, name: n, transport: {proto: ssh, options: {host: h, port: 2222, "
                "user: u, password: p}}, parameters: {executable: echo}}"),
           ""},
          {"ssh with identity_file",
           step("{cmd: cmd, name: n, transport: {proto: ssh, options: {host: h, user: u, "
                "identity_file: ~/.ssh/id_ed25519}}, parameters: {executable: echo}}"),
           ""},
          {"ssh without options",
           step("{cmd: cmd, name: n, transport: {proto: ssh}, parameters: {executable: echo}}"),
           badStep({"stages.0.steps.0.transport: Must validate \"then\" as \"if\" was valid",
                    "stages.0.steps.0.transport: options is required"})},
          {"ssh with password and identity_file",
           step("{cmd: cmd, name: n, transport: {proto: ssh, options: {host: h, user: u, "
                "password: p, identity_file: k}}, parameters: {executable: echo}}"),
           badStep(
               {"stages.0.steps.0.transport.options: Must validate one and only one schema (oneOf)"})},
          {"ssh with neither password nor identity_file",
           step("{cmd: cmd, name: n, transport: {proto: ssh, options: {host: h, user: u}}, "
                "parameters: {executable: echo}}"),
           badStep(
               {"stages.0.steps.0.transport.options: Must validate one and only one schema (oneOf)",
                "stages.0.steps.0.transport.options: password is required"})},
          {"ssh without user",
           step("{cmd: cmd, name: n, transport: {proto: ssh, options: {host: h, password: p}}, "
                "parameters: {executable: echo}}"),
           badStep({"stages.0.steps.0.transport.options: user is required"})},
          {"ssh port as text",
           step("{cmd: cmd, name: n, transport: {proto: ssh, options: {host: h, port: \"22\", "
                "user: u, password: p}}, parameters: {executable: echo}}"),
           badStep(
               {"stages.0.steps.0.transport.options.port: Invalid type. Expected: integer, given: string"})},
          {"local with options",
           step("{cmd: cmd, name: n, transport: {proto: local, options: {host: h, user: u, "
                "password: p}}, parameters: {executable: echo}}"),
           badStep({"stages.0.steps.0.transport: Must validate \"else\" as \"if\" was not valid",
                    "stages.0.steps.0.transport.options: False always fails validation"})},
          {"unknown proto",
           step("{cmd: cmd, name: n, transport: {proto: telnet}, parameters: {executable: echo}}"),
           badStep(
               {"stages.0.steps.0.transport.proto: stages.0.steps.0.transport.proto must be one of the following: \"local\", \"ssh\""})},
          {"without proto",
           step("{cmd: cmd, name: n, transport: {}, parameters: {executable: echo}}"),
           badStep({"stages.0.steps.0.transport: proto is required"})},
      });
}

// The duration format of options.timeout, sleep and the qemu steps.
TEST(SchemaSet, Durations) {
  // The pattern takes hours, minutes and seconds in that order, each at most once and each
  // optional. "1h30m" fills the first two, "90s" only the last, since the numbers have no upper
  // limit, and the empty text fills none and is still valid. "30" has no unit, "1.5h" contains a
  // dot, and in "1s1m" nothing may follow the seconds. Quotes change the message: a bare 30 or 10
  // is an integer and fails on its type, while the quoted form is text and fails on the pattern.
  expectVerdicts(
      Schema::TestSchema,
      {
          {"timeout 90s",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {timeout: 90s}, "
                "parameters: {executable: echo}}"),
           ""},
          {"timeout 1h30m",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {timeout: 1h30m}, "
                "parameters: {executable: echo}}"),
           ""},
          {"timeout 1h1m1s",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {timeout: 1h1m1s}, "
                "parameters: {executable: echo}}"),
           ""},
          {"timeout \"\"",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {timeout: \"\"}, "
                "parameters: {executable: echo}}"),
           ""},
          {"timeout \"30\"",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {timeout: \"30\"}, "
                "parameters: {executable: echo}}"),
           badStep(
               {"stages.0.steps.0.options.timeout: Does not match pattern '^((\\d+h)?(\\d+m)?(\\d+s)?)?$'"})},
          {"timeout 1.5h",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {timeout: 1.5h}, "
                "parameters: {executable: echo}}"),
           badStep(
               {"stages.0.steps.0.options.timeout: Does not match pattern '^((\\d+h)?(\\d+m)?(\\d+s)?)?$'"})},
          {"timeout 1s1m",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {timeout: 1s1m}, "
                "parameters: {executable: echo}}"),
           badStep(
               {"stages.0.steps.0.options.timeout: Does not match pattern '^((\\d+h)?(\\d+m)?(\\d+s)?)?$'"})},
          {"timeout 30",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {timeout: 30}, "
                "parameters: {executable: echo}}"),
           badStep(
               {"stages.0.steps.0.options.timeout: Invalid type. Expected: string, given: integer"})},
          {"sleep 10s", step("{cmd: sleep, name: n, parameters: {duration: 10s}}"), ""},
          {"sleep 10", step("{cmd: sleep, name: n, parameters: {duration: 10}}"),
           badStep(
               {"stages.0.steps.0.parameters.duration: Invalid type. Expected: string, given: integer"})},
          {"sleep \"10\"", step("{cmd: sleep, name: n, parameters: {duration: \"10\"}}"),
           badStep(
               {"stages.0.steps.0.parameters.duration: Does not match pattern '^((\\d+h)?(\\d+m)?(\\d+s)?)?$'"})},
          {"qemu step timeout 2",
           step("{cmd: qemu, name: n, parameters: {executable: q, firmware: f, steps: [{send: x, "
                "timeout: 2}]}}"),
           badStep(
               {"stages.0.steps.0.parameters.steps.0.timeout: Invalid type. Expected: string, given: integer"})},
          {"options with an unknown key",
           step("{cmd: cmd, name: n, transport: {proto: local}, options: {retries: 2}, "
                "parameters: {executable: echo}}"),
           badStep({"stages.0.steps.0.options: Additional property retries is not allowed"})},
      });
}

}  // namespace
}  // namespace orvctl::schema
