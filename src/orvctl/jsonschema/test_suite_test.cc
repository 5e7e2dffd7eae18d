// The validator against the JSON Schema Test Suite (Debian package json-schema-test-suite), draft
// 7: every group of every file, its verdicts only (the suite does not look at messages).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orvctl/json/json_value.h"
#include "orvctl/jsonschema/validator.h"

namespace orvctl::jsonschema {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = "/usr/share/json-schema-test-suite";

// What we do not run, and why. An empty `group` or `test` matches every group or test.
struct Skip {
  // Path relative to tests/draft7, in the form SuiteFiles() gives, because FindSkip compares it
  // whole.
  std::string_view file;
  std::string_view group;
  std::string_view test;
  std::string_view reason;
};

constexpr Skip kSkips[] = {
    {"definitions.json", "", "",
     "validates against the draft-07 meta-schema, which only the network serves"},
    {"ref.json", "remote ref, containing refs itself", "",
     "refers to the draft-07 meta-schema, which only the network serves"},
    {"optional/content.json", "", "",
     "contentMediaType and contentEncoding are annotations the validator does not assert"},
    {"optional/format/idn-hostname.json", "", "",
     "idn-hostname is not among the checked formats, so every string passes"},
    // The format checks keep the verdicts of the Go checkers whose output we match.
    {"optional/format/date-time.json", "", "case-insensitive T and Z",
     "the date-time layouts are case-sensitive"},
    {"optional/format/time.json", "", "only RFC3339 not all of ISO 8601 are valid",
     "a comma is accepted before the fraction of a second"},
    {"optional/format/iri.json", "", "an invalid IRI based on IPv6",
     "an unbracketed host whose last colon is followed by digits reads as host and port"},
};

// Returns the first entry that covers the arguments, or nullptr. An empty argument is no wildcard:
// it matches only an entry whose own field is empty. So ("definitions.json", "", "") finds its
// entry, while ("ref.json", "", "") finds none, since that entry names one group.
const Skip* FindSkip(std::string_view file, std::string_view group, std::string_view test) {
  for (const Skip& skip : kSkips) {
    if (skip.file == file && (skip.group.empty() || skip.group == group) &&
        (skip.test.empty() || skip.test == test)) {
      return &skip;
    }
  }
  return nullptr;
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty text and no error of its
// own.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The test data as a document: object keys sorted, as json::ParseJson(kSorted) gives them.
json::JsonValue AsDocument(const json::JsonValue& value) {
  if (value.is_array()) {
    json::JsonValue out = json::JsonValue::EmptyArray();
    for (const auto& item : value.array()) out.array().push_back(AsDocument(item));
    return out;
  }
  if (value.is_object()) {
    json::JsonValue out = json::JsonValue::EmptyObject(true);
    for (const auto& [key, member] : value.members()) {
      out.object().members.emplace_back(key, AsDocument(member));
    }
    // Members were converted first, so nested objects are already sorted here. The stable sort
    // keeps duplicate keys in their text order.
    auto& members = out.object().members;
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  }
  return value;
}

// The suite's remote documents, registered under the URLs the tests name them by; nothing is
// fetched.
void AddRemotes(SchemaPool& pool) {
  const fs::path remotes = kSuite / "remotes";
  // This iterator throws when the directory is missing. Without the suite no file parameters
  // exist, so Verdicts does not get this far.
  for (const auto& entry : fs::recursive_directory_iterator(remotes)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::string url = "http://localhost:1234/" + entry.path().lexically_relative(remotes).string();
    auto added = pool.Add(url, ReadText(entry.path()));
    // A failed ASSERT_TRUE leaves only this function, which must return void for it; the calling
    // test is marked failed but carries on.
    ASSERT_TRUE(added.has_value()) << url << ": " << added.error().message();
  }
}

// Called while the parameterized tests are being registered, so a missing directory gives an empty
// list here, and IsInstalled reports it. Sorting is needed because directory iteration has no
// specified order.
std::vector<std::string> SuiteFiles() {
  std::vector<std::string> files;
  const fs::path dir = kSuite / "tests" / "draft7";
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      files.push_back(entry.path().lexically_relative(dir).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Draft7Suite : public ::testing::TestWithParam<std::string> {};

TEST_P(Draft7Suite, Verdicts) {
  const std::string& file = GetParam();
  // Keys stay in text order here, so the schemas reach the pool as written; only the test data is
  // sorted, by AsDocument.
  auto groups =
      json::ParseJson(ReadText(kSuite / "tests" / "draft7" / file), json::KeyOrder::kText);
  ASSERT_TRUE(groups.has_value()) << groups.error().message();
  ASSERT_TRUE(groups->is_array());
  int run = 0;
  for (const auto& group : groups->array()) {
    const std::string& group_name = group.Find("description")->string();
    SCOPED_TRACE(group_name);
    // With an empty test name only entries covering the whole group match. They must be passed
    // over before Compile, whose failure would end the test for the entire file.
    if (const Skip* skip = FindSkip(file, group_name, ""); skip != nullptr && skip->test.empty()) {
      continue;
    }
    // Each group registers its schema under the same name, so it gets a pool of its own, with the
    // remotes added before anything is compiled.
    SchemaPool pool;
    AddRemotes(pool);
    ASSERT_TRUE(pool.Add("suite-schema.json", *group.Find("schema")).has_value());
    auto schema = pool.Compile("suite-schema.json");
    ASSERT_TRUE(schema.has_value()) << schema.error().message();
    for (const auto& test : group.Find("tests")->array()) {
      const std::string& test_name = test.Find("description")->string();
      SCOPED_TRACE(test_name);
      if (FindSkip(file, group_name, test_name) != nullptr) continue;
      auto violations = schema->Validate(AsDocument(*test.Find("data")));
      ASSERT_TRUE(violations.has_value()) << violations.error().message();
      bool valid = violations->empty();
      // EXPECT rather than ASSERT, so one wrong verdict does not hide those after it. The first
      // violation is printed when a document was refused.
      EXPECT_EQ(valid, test.Find("valid")->boolean())
          << (violations->empty()
                  ? ""
                  : violations->front().Field() + ": " + violations->front().description);
      ++run;
    }
  }
  // Guards against a file that passes without checking anything. A file skipped whole, such as
  // optional/content.json, is excused; ref.json, skipped only in part, must still run at least one
  // test.
  if (FindSkip(file, "", "") == nullptr) {
    EXPECT_GT(run, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Draft7Suite, ::testing::ValuesIn(SuiteFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique: optional/format/date-time.json
                           // becomes optional_format_date_time_json.
                           std::string name = param.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// A plain TEST runs even when SuiteFiles() is empty and Verdicts has no instances, so a missing
// suite shows up as a failure.
TEST(Draft7Suite, IsInstalled) {
  EXPECT_GE(SuiteFiles().size(), 30u) << "install the Debian package json-schema-test-suite";
}

}  // namespace
}  // namespace orvctl::jsonschema
