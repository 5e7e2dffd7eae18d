#include "orvctl/workspace/validate_report.h"

#include <cstddef>
#include <map>
#include <utility>

#include <fmt/core.h>

#include "orvctl/base/xml.h"
#include "orvctl/json/go_json.h"

namespace orvctl::workspace {

namespace {

// A finding as one line of text: its location (none at the root or for a YAML error), then
// its description.
std::string findingText(const schema::Finding& finding) {
  if (finding.field.empty() || finding.field == "(root)") return finding.description;
  return finding.field + ": " + finding.description;
}

// Positions start at 1; a finding without one points at the document's start.
std::uint32_t lineOf(const schema::Finding& finding) {
  return finding.line == 0 ? 1 : finding.line;
}
std::uint32_t columnOf(const schema::Finding& finding) {
  return finding.column == 0 ? 1 : finding.column;
}

std::string renderJson(const std::vector<CheckedDocument>& documents) {
  bool all_valid = true;
  for (const auto& document : documents) all_valid = all_valid && document.valid;
  std::string out = fmt::format("{{\n  \"valid\": {},\n  \"files\": [", all_valid);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const CheckedDocument& document = documents[i];
    out += i == 0 ? "\n" : ",\n";
    out += fmt::format(
        "    {{\n      \"path\": {},\n      \"schema\": {},\n      \"valid\": {},\n"
        "      \"violations\": [",
        json::GoJsonQuote(document.path), json::GoJsonQuote(document.schema), document.valid);
    for (std::size_t j = 0; j < document.findings.size(); ++j) {
      const schema::Finding& finding = document.findings[j];
      out += j == 0 ? "\n" : ",\n";
      out +=
          fmt::format("        {{\"path\": {}, \"message\": {}, \"line\": {}, \"column\": {}}}",
                      finding.field.empty() ? "null" : json::GoJsonQuote(finding.field),
                      json::GoJsonQuote(finding.description), lineOf(finding), columnOf(finding));
    }
    out += document.findings.empty() ? "]\n    }" : "\n      ]\n    }";
  }
  out += documents.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

std::string renderGithub(const std::vector<CheckedDocument>& documents) {
  std::string out;
  for (const auto& document : documents) {
    for (const auto& finding : document.findings) {
      out += fmt::format("::error file={},line={},col={},title={}::{}\n",
                         EscapeGithubProperty(document.path), lineOf(finding), columnOf(finding),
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
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// GitLab tells issues apart, and follows them from one pipeline to the next, by the
// fingerprint: it is made of what the problem is (file, location, description, and which of
// equal ones it is), not of where the lines happen to be.
std::string fingerprint(std::string_view identity) {
  return fmt::format("{:016x}{:016x}", fnv1a(identity, 0xcbf29ce484222325ULL),
                     fnv1a(identity, 0x84222325cbf29ce4ULL));
}

std::string renderGitlab(const std::vector<CheckedDocument>& documents) {
  std::string out = "[";
  bool first = true;
  // Over all documents: one file may be checked twice (given itself and inside its workspace).
  std::map<std::string, int> seen;
  for (const auto& document : documents) {
    for (const auto& finding : document.findings) {
      std::string identity = document.path + '\0' + finding.field + '\0' + finding.description;
      int occurrence = seen[identity]++;
      identity += '\0' + std::to_string(occurrence);
      out += first ? "\n" : ",\n";
      first = false;
      out += fmt::format(
          "  {{\n    \"description\": {},\n    \"check_name\": {},\n    \"fingerprint\": \"{}\",\n"
          "    \"severity\": \"major\",\n    \"location\": {{\n      \"path\": {},\n"
          "      \"lines\": {{\"begin\": {}}}\n    }}\n  }}",
          json::GoJsonQuote(findingText(finding)),
          json::GoJsonQuote(finding.field.empty() ? "orvctl-validate-yaml" : "orvctl-validate"),
          fingerprint(identity), json::GoJsonQuote(document.path), lineOf(finding));
    }
  }
  out += first ? "]\n" : "\n]\n";
  return out;
}

std::string renderJunit(const std::vector<CheckedDocument>& documents) {
  // Groups in the order they first appear, each with its documents in their order.
  std::vector<std::pair<std::string, std::vector<const CheckedDocument*>>> groups;
  std::map<std::string, std::size_t, std::less<>> group_index;
  std::size_t failures = 0;
  for (const auto& document : documents) {
    auto [at, added] = group_index.try_emplace(document.group, groups.size());
    if (added) groups.emplace_back(document.group, std::vector<const CheckedDocument*>());
    groups[at->second].second.push_back(&document);
    if (!document.valid) ++failures;
  }
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt::format("<testsuites name=\"orvctl validate\" tests=\"{}\" failures=\"{}\">\n",
                     documents.size(), failures);
  for (const auto& [group, members] : groups) {
    std::size_t group_failures = 0;
    for (const CheckedDocument* document : members) {
      if (!document->valid) ++group_failures;
    }
    out += fmt::format(
        "  <testsuite name=\"{}\" tests=\"{}\" failures=\"{}\" errors=\"0\" skipped=\"0\">\n",
        base::XmlEscape(group, base::XmlPlace::kAttribute), members.size(), group_failures);
    for (const CheckedDocument* document : members) {
      std::string path = base::XmlEscape(document->path, base::XmlPlace::kAttribute);
      out += fmt::format("    <testcase name=\"{}\" classname=\"{}\" file=\"{}\"", path,
                         base::XmlEscape(document->schema, base::XmlPlace::kAttribute), path);
      if (document->valid) {
        out += "/>\n";
        continue;
      }
      std::string first =
          document->findings.empty() ? "invalid document" : findingText(document->findings.front());
      std::string details;
      for (const auto& finding : document->findings) {
        details += fmt::format("{}:{}:{}: {}\n", document->path, lineOf(finding), columnOf(finding),
                               findingText(finding));
      }
      out += fmt::format(
          ">\n      <failure message=\"{}\" type=\"{}\">{}</failure>\n    </testcase>\n",
          base::XmlEscape(first, base::XmlPlace::kAttribute),
          !document->findings.empty() && document->findings.front().field.empty() ? "yaml"
                                                                                  : "schema",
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

std::string RenderReport(ReportFormat format, const std::vector<CheckedDocument>& documents) {
  switch (format) {
    case ReportFormat::kJson:
      return renderJson(documents);
    case ReportFormat::kGithub:
      return renderGithub(documents);
    case ReportFormat::kGitlab:
      return renderGitlab(documents);
    case ReportFormat::kJunit:
      return renderJunit(documents);
    case ReportFormat::kText:
      break;
  }
  return "";
}

std::string EscapeGithubData(std::string_view text) { return escapeGithub(text, false); }
std::string EscapeGithubProperty(std::string_view text) { return escapeGithub(text, true); }

}  // namespace orvctl::workspace
