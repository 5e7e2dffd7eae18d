/*
 * Turns the outcome of a validation run into the one string that `validate` emits. RenderReport
 * picks the renderer. The text report gets the Checked as it is, while the other formats first go
 * through nameDocuments, which shortens paths against the root and keeps pointers into the
 * Checked, so the Checked has to outlive the rendering. Those renderers share findingText, lineOf
 * and columnOf, so a finding reads alike across the formats. The JSON and GitLab reports are built
 * as JSON values, and the GitHub and JUnit ones as strings, with the escaping done where each
 * value is inserted.
 */
#include "orvctl/workspace/validate_report.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "orvctl/base/xml.h"
#include "orvctl/json/go_json.h"
#include "orvctl/json/json_value.h"
#include "orvctl/json/location.h"

namespace orvctl::workspace {

namespace {

namespace fs = std::filesystem;

// A finding as one line of text: its location (none at the root or for a document that could
// not be checked), then its description.
std::string findingText(const schema::Finding& finding) {
  // Both an absent location and an empty one (the root) leave the description bare; a location of
  // keys a and b gives "a.b: <description>".
  if (!finding.location || finding.location->empty()) return finding.description;
  return json::LocationText(*finding.location) + ": " + finding.description;
}

// Positions start at 1; a finding without one points at the document's start.
std::uint32_t lineOf(const schema::Finding& finding) {
  return finding.line == 0 ? 1 : finding.line;
}
std::uint32_t columnOf(const schema::Finding& finding) {
  return finding.column == 0 ? 1 : finding.column;
}

// `path` relative to `root` when it lies below it; else as it is.
std::string relativeTo(const fs::path& root, const std::string& path) {
  // Without a root the file system is not touched and the path keeps its spelling.
  if (root.empty()) return path;
  std::error_code error;
  // Links and dots are resolved in `path` but not in `root`, so `root` has to arrive canonical for
  // files below it to be recognised.
  fs::path absolute = fs::weakly_canonical(path, error);
  // A file system error costs the shortening at most, never the report.
  if (error) absolute = path;
  fs::path relative = absolute.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return path;
  return relative.string();
}

// One document as the reports other than the text name it.
struct Named {
  std::string path;
  std::string group;
  // Borrowed from Checked::documents: it dangles once that vector changes or goes away.
  const CheckedDocument* document;
};

// Keeps the order of the run. The loop variable has to be a reference, or the stored address would
// be that of a copy.
std::vector<Named> nameDocuments(const Checked& checked, const fs::path& root) {
  std::vector<Named> out;
  out.reserve(checked.documents.size());
  for (const CheckedDocument& document : checked.documents) {
    out.push_back({relativeTo(root, document.path), relativeTo(root, document.group), &document});
  }
  return out;
}

// The member list replaces the object's members as a whole, with no lookup for repeated names, so
// a caller must list each name once.
json::JsonValue object(std::vector<json::JsonValue::Member> members) {
  json::JsonValue value = json::JsonValue::EmptyObject(false);
  value.members() = std::move(members);
  return value;
}

json::JsonValue number(std::uint64_t n) {
  return json::JsonValue::NumberLiteral(std::to_string(n));
}

json::JsonValue text(std::string_view s) { return json::JsonValue::String(std::string(s)); }

// A report's JSON value as one indented document and a line end.
std::string written(const json::JsonValue& value) { return json::WriteGoJson(value, 2) + "\n"; }

// `all_valid` starts out true, so a run without documents reports "valid": true with an empty
// "files".
std::string renderJson(const std::vector<Named>& documents) {
  bool all_valid = true;
  json::JsonValue files = json::JsonValue::EmptyArray();
  for (const Named& named : documents) {
    const CheckedDocument& document = *named.document;
    all_valid = all_valid && document.valid();
    json::JsonValue violations = json::JsonValue::EmptyArray();
    for (const schema::Finding& finding : document.findings) {
      // Location and description are separate fields here, hence the plain description and not
      // findingText, which would repeat the location in the message.
      violations.array().push_back(object({
          {"path",
           finding.location ? text(json::LocationText(*finding.location)) : json::JsonValue()},
          {"message", text(finding.description)},
          {"line", number(lineOf(finding))},
          {"column", number(columnOf(finding))},
      }));
    }
    files.array().push_back(object({
        {"path", text(named.path)},
        {"schema", text(schema::SchemaFileName(document.schema))},
        {"valid", json::JsonValue::Boolean(document.valid())},
        {"violations", std::move(violations)},
    }));
  }
  return written(
      object({{"valid", json::JsonValue::Boolean(all_valid)}, {"files", std::move(files)}}));
}

std::string renderGithub(const std::vector<Named>& documents) {
  std::string out;
  for (const Named& named : documents) {
    for (const auto& finding : named.document->findings) {
      // A path or description cannot break the command apart: a comma in the file name becomes
      // %2C, and a line end in the message %0A, so each finding stays on one line.
      out += fmt::format("::error file={},line={},col={},title={}::{}\n",
                         EscapeGithubProperty(named.path), lineOf(finding), columnOf(finding),
                         EscapeGithubProperty("orvctl validate"),
                         EscapeGithubData(findingText(finding)));
    }
  }
  return out;
}

// FNV-1a over `text`, from `basis`.
std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) {
  std::uint64_t hash = basis;
  for (char c : text) {
    // The cast matters where char is signed: a byte such as 0xe9 would otherwise be sign-extended
    // and flip the upper bits of the hash too. The multiplication wraps modulo 2^64, as the
    // algorithm expects.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// GitLab tells issues apart, and follows them from one pipeline to the next, by the
// fingerprint: it is made of what the problem is (file, location, description, and which of
// equal ones it is), not of where the lines happen to be.
std::string fingerprint(std::string_view identity) {
  // Two passes, the second from the first basis with its halves swapped, give 32 hex digits; the
  // padding keeps leading zeros. Changing anything here gives every known issue a new fingerprint.
  return fmt::format("{:016x}{:016x}", fnv1a(identity, 0xcbf29ce484222325ULL),
                     fnv1a(identity, 0x84222325cbf29ce4ULL));
}

std::string renderGitlab(const std::vector<Named>& documents) {
  json::JsonValue issues = json::JsonValue::EmptyArray();
  // Over all documents: one file may be checked twice (given itself and inside its workspace).
  std::map<std::string, int> seen;
  for (const Named& named : documents) {
    for (const auto& finding : named.document->findings) {
      std::string location = finding.location ? json::LocationText(*finding.location) : "";
      // The NUL between the parts keeps "a" + "bc" distinct from "ab" + "c".
      std::string identity = named.path + '\0' + location + '\0' + finding.description;
      // Counted before the number is appended, so equal findings share one key: the first gets 0,
      // the next 1. The first one's fingerprint thus stays the same when a duplicate appears.
      int occurrence = seen[identity]++;
      identity += '\0' + std::to_string(occurrence);
      issues.array().push_back(object({
          {"description", text(findingText(finding))},
          {"check_name", text(finding.location ? "orvctl-validate" : "orvctl-validate-yaml")},
          {"fingerprint", text(fingerprint(identity))},
          {"severity", text("major")},
          {"location", object({{"path", text(named.path)},
                               {"lines", object({{"begin", number(lineOf(finding))}})}})},
      }));
    }
  }
  return written(issues);
}

std::string renderJunit(const std::vector<Named>& documents) {
  // Groups in the order they first appear, each with its documents in their order.
  std::vector<std::pair<std::string, std::vector<const Named*>>> groups;
  // The map alone would put the groups in alphabetical order, so it holds positions in `groups`
  // instead.
  std::map<std::string, std::size_t, std::less<>> group_index;
  std::size_t failures = 0;
  for (const Named& named : documents) {
    // For a new group, groups.size() is the position that the emplace_back below fills; for a
    // known one it is ignored. Groups a, b, a give positions 0, 1, 0.
    auto [at, added] = group_index.try_emplace(named.group, groups.size());
    if (added) groups.emplace_back(named.group, std::vector<const Named*>());
    groups[at->second].second.push_back(&named);
    // Counts documents, not findings: a document with three findings is one failure.
    if (!named.document->valid()) ++failures;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt::format("<testsuites name=\"orvctl validate\" tests=\"{}\" failures=\"{}\">\n",
                     documents.size(), failures);
  for (const auto& [group, members] : groups) {
    // The counts are attributes of the opening tag, so they are needed before the first test case
    // is written.
    std::size_t group_failures = 0;
    for (const Named* named : members) {
      if (!named->document->valid()) ++group_failures;
    }
    out += fmt::format(
        "  <testsuite name=\"{}\" tests=\"{}\" failures=\"{}\" errors=\"0\" skipped=\"0\">\n",
        base::XmlEscape(group, base::XmlPlace::kAttribute), members.size(), group_failures);
    for (const Named* named : members) {
      const CheckedDocument* document = named->document;
      std::string path = base::XmlEscape(named->path, base::XmlPlace::kAttribute);
      out += fmt::format(
          "    <testcase name=\"{}\" classname=\"{}\" file=\"{}\"", path,
          base::XmlEscape(schema::SchemaFileName(document->schema), base::XmlPlace::kAttribute),
          path);
      if (document->valid()) {
        out += "/>\n";
        continue;
      }
      std::string first =
          document->findings.empty() ? "invalid document" : findingText(document->findings.front());
      std::string details;
      for (const auto& finding : document->findings) {
        // Takes the raw path, not the escaped `path`: the details are escaped once as a whole
        // below, and "&" would otherwise end up as "&amp;amp;".
        details += fmt::format("{}:{}:{}: {}\n", named->path, lineOf(finding), columnOf(finding),
                               findingText(finding));
      }
      // The message shows the first finding alone, the body all of them. The type also follows the
      // first finding, "yaml" when it has no location; the empty() test guards front().
      out += fmt::format(
          ">\n      <failure message=\"{}\" type=\"{}\">{}</failure>\n    </testcase>\n",
          base::XmlEscape(first, base::XmlPlace::kAttribute),
          !document->findings.empty() && !document->findings.front().location ? "yaml" : "schema",
          base::XmlEscape(details, base::XmlPlace::kText));
    }
    out += "  </testsuite>\n";
  }
  out += "</testsuites>\n";
  return out;
}

std::string escapeGithub(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // A percent sign is escaped too, so that a literal "%0A" in the text becomes "%250A" and is
      // not read back as a line end.
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Names match exactly, case included, so "JSON" is refused. The names in the error are written out
// by hand and have to be kept in step with kFormats.
Result<ReportFormat> ParseReportFormat(std::string_view name) {
  static constexpr std::pair<std::string_view, ReportFormat> kFormats[] = {
      {"text", ReportFormat::kText},     {"json", ReportFormat::kJson},
      {"github", ReportFormat::kGithub}, {"gitlab", ReportFormat::kGitlab},
      {"junit", ReportFormat::kJunit},
  };
  for (const auto& [known, format] : kFormats) {
    if (name == known) return format;
  }
  return Fail(fmt::format("unknown format {}: expected text, json, github, gitlab or junit",
                          json::GoJsonQuote(name)));
}

std::string RenderReport(ReportFormat format, const Checked& checked,
                         const RenderOptions& options) {
  switch (format) {
    case ReportFormat::kText:
      return RenderText(checked, options.color);
    case ReportFormat::kJson:
      return renderJson(nameDocuments(checked, options.root));
    case ReportFormat::kGithub:
      return renderGithub(nameDocuments(checked, options.root));
    case ReportFormat::kGitlab:
      return renderGitlab(nameDocuments(checked, options.root));
    case ReportFormat::kJunit:
      return renderJunit(nameDocuments(checked, options.root));
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

std::string EscapeGithubData(std::string_view text) { return escapeGithub(text, false); }
std::string EscapeGithubProperty(std::string_view text) { return escapeGithub(text, true); }

}  // namespace orvctl::workspace
