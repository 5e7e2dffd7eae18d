#include "orvctl/workspace/validate.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <sys/stat.h>

#include "orvctl/base/color.h"
#include "orvctl/base/files.h"
#include "orvctl/base/in_order.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/repository.h"
#include "orvctl/jsonschema/regex.h"
#include "orvctl/schema/validate_schema.h"

namespace orvctl::workspace {

namespace {

// `dir` and `name` joined by one slash. Paths below the given one are formed only this way, from
// names read from directories, so they stay clean once the given path is.
std::string joinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

struct DirEntry {
  std::string name;
  bool is_dir;  // a directory itself, not a link to one
};

// The entries of `dir`, byte-sorted by name.
Result<std::vector<DirEntry>> readDir(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
  if (!handle) return Fail(base::SystemError("open", dir, errno));
  std::vector<DirEntry> entries;
  while (true) {
    errno = 0;
    const dirent* entry = readdir(handle.get());
    if (entry == nullptr) {
      if (errno != 0) return Fail(base::SystemError("readdirent", dir, errno));
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      // Some file systems do not tell the type here; ask without following links.
      std::string path = joinPath(dir, name);
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) return Fail(base::SystemError("lstat", path, errno));
      is_dir = S_ISDIR(st.st_mode);
    }
    entries.push_back(DirEntry{std::string(name), is_dir});
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

// `path` in its shortest lexical form, as Go's filepath.Clean gives it ("/a/./b/" is "/a/b").
std::string cleanPath(const std::string& path) {
  std::string clean = std::filesystem::path(path).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean.empty() ? "." : clean;
}

using Visit = std::function<Status(const std::string& path, bool is_dir)>;

// Directory listings of one run. A walk of a tree goes on below each workspace it validates,
// and so lists again every directory that validating the workspace listed: those listings are
// kept for it, each to be used once more, instead of reading the directories twice.
class Listings {
 public:
  // The entries of `dir`: its kept listing, which is given up, or else read now (and kept when
  // `keep`).
  Result<std::vector<DirEntry>> read(const std::string& dir, bool keep) {
    if (auto it = kept_.find(dir); it != kept_.end()) {
      std::vector<DirEntry> entries = std::move(it->second);
      kept_.erase(it);
      return entries;
    }
    auto entries = readDir(dir);
    if (entries && keep) kept_.emplace(dir, *entries);
    return entries;
  }

 private:
  std::unordered_map<std::string, std::vector<DirEntry>> kept_;
};

// Visits `path`, then what lies below it; `clean` is the clean form of `path`, to which the
// names below are joined.
Status walkEntry(const std::string& path, const std::string& clean, bool is_dir, const Visit& visit,
                 Listings& listings, bool keep) {
  if (!is_dir) return visit(path, false);
  auto entries = listings.read(path, keep);
  if (!entries) return Fail(entries.error());
  if (auto s = visit(path, true); !s) return s;
  for (const auto& entry : *entries) {
    std::string child = joinPath(clean, entry.name);
    if (auto s = walkEntry(child, child, entry.is_dir, visit, listings, keep); !s) return s;
  }
  return Ok();
}

// Visits `root` (as given) and everything below it: entries in name order, depth first, each
// directory before its contents; symbolic links are reported, never followed. The first error
// ends it. Listings are taken from `listings` where it has them, and kept there when `keep`.
Status walkTree(const std::string& root, const Visit& visit, Listings& listings, bool keep) {
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) return Fail(base::SystemError("lstat", root, errno));
  return walkEntry(root, cleanPath(root), S_ISDIR(st.st_mode), visit, listings, keep);
}

// The schema of a document by its base name; the first pattern that matches decides.
schema::Schema schemaFor(std::string_view name) {
  struct Rule {
    std::optional<jsonschema::Regex> regex;
    schema::Schema schema;
  };
  static const std::vector<Rule> kRules = [] {
    std::vector<Rule> rules;
    auto add = [&](std::string_view pattern, schema::Schema schema) {
      auto compiled = jsonschema::Regex::Compile(pattern);
      rules.push_back(
          {compiled ? std::optional<jsonschema::Regex>(std::move(*compiled)) : std::nullopt,
           schema});
    };
    add(R"(^workflow\.(yaml|yml)$)", schema::Schema::WorkflowSchema);
    add(R"(^pre\.(yaml|yml)$)", schema::Schema::DUTPrePostSchema);
    add(R"(^post\.(yaml|yml)$)", schema::Schema::DUTPrePostSchema);
    add(R"(^storage\.(yaml|yml)$)", schema::Schema::StorageSchema);
    add(R"(^dut\.(yaml|yml)$)", schema::Schema::DUTSchema);
    return rules;
  }();
  for (const auto& rule : kRules) {
    if (rule.regex && rule.regex->Search(name)) return rule.schema;
  }
  return schema::Schema::TestSchema;
}

// Reads a document whole. nullopt when it is larger than kMaxDocumentSize.
Result<std::optional<std::string>> readDocument(const std::string& path) {
  auto file = base::ReadBoundedFile(path, kMaxDocumentSize);
  if (!file) return Fail(file.error());
  if (file->missing) return Fail(base::SystemError("open", path, ENOENT));
  if (file->too_large) return std::optional<std::string>();
  return std::optional<std::string>(std::move(file->content));
}

bool isDocumentName(std::string_view name) {
  return base::EndsWith(name, ".yml") || base::EndsWith(name, ".yaml");
}

// A document to check, the schema it is checked against, and the workspace (or the file) it is
// checked as part of.
struct Document {
  std::string path;
  schema::Schema schema;
  std::string group;
};

// What is wrong with a document; nothing when it is valid. Fails when the document cannot be
// read, which ends the run.
using Verdict = Result<std::vector<schema::Finding>>;

// Checks a document; with `positions`, the findings of an invalid one get their lines and
// columns.
Verdict judge(const Document& document, bool positions) {
  auto text = readDocument(document.path);
  if (!text) return Fail(text.error());
  if (!*text) {
    return std::vector<schema::Finding>{
        {"", fmt::format("file is too large to validate: more than {} bytes", kMaxDocumentSize)}};
  }
  auto findings = schema::CheckDocument(**text, document.schema, positions);
  // The validator failing on a document makes that document invalid, not the run.
  if (!findings) return std::vector<schema::Finding>{{"", findings.error().message()}};
  return findings;
}

// The lines that report a document invalid in the text format.
std::string invalidLines(const Document& document, const std::vector<schema::Finding>& findings) {
  std::string report = base::ReplaceAll(schema::FindingsText(findings), "- ", "    - ");
  return fmt::format("  - {}: {}\n", document.path, report);
}

// `path` relative to `root` when it lies below it; else as it is.
std::string relativeTo(const std::filesystem::path& root, const std::string& path) {
  if (root.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::weakly_canonical(path, error);
  if (error) absolute = path;
  std::filesystem::path relative = absolute.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return path;
  return relative.string();
}

// The nearest directory named ".orvane" that holds `path`, or else its directory.
std::string groupOf(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  for (std::filesystem::path at = dir; !at.empty() && at != at.root_path(); at = at.parent_path()) {
    if (at.filename() == ".orvane") return at.string();
  }
  return dir.string();
}

// One line of a run's output, or a document whose verdict goes there.
struct Step {
  enum class Kind {
    kHeading,   // `text` (may be empty), then a new group of documents
    kDocument,  // the report of documents_[document] when it is invalid
    kPassed,    // `text` in green when no document of the group was invalid
  };
  Kind kind;
  std::string text;
  std::size_t document = 0;
};

// One validate run. The walk over a workspace (or the one file given) is recorded first, then
// played back: the documents are checked on several threads while their verdicts are printed in
// walk order, so the output is the same as checking each document where the walk met it.
// Reading, parsing and checking the documents is nearly all of a run's time, and each document
// is checked on its own: a workspace of thousands is done in a fraction of the time.
class Run {
 public:
  // With `checked`, every document checked is added there as a report shows it, with paths
  // relative to `root`.
  Run(const base::Env& env, unsigned threads, std::vector<CheckedDocument>* checked = nullptr,
      std::filesystem::path root = {})
      : env_(env), threads_(threads), checked_(checked), root_(std::move(root)) {}

  bool allValid() const { return all_valid_; }

  Status validateSingleFile(const std::string& path) {
    // Only documents are validated; passing a file that was never read would be a false verdict.
    if (!isDocumentName(base::BaseName(path))) {
      *env_.out << fmt::format("- skipped {}: its name does not end in .yaml or .yml\n",
                               base::ShowControls(path));
      return Ok();
    }
    heading("");
    group_ = groupOf(path);
    recordPath(path);
    steps_.push_back({Step::Kind::kPassed, "- validation passed"});
    return play(Ok());
  }

  Status validateOrvaneDir(const std::string& dir) { return play(recordOrvaneDir(dir)); }

  // Walks a tree and validates every ".orvane" directory met, going on below it as well.
  Status validateTree(const std::string& root) {
    keep_listings_ = true;
    return walkTree(
        root,
        [this](const std::string& path, bool is_dir) -> Status {
          if (is_dir && base::BaseName(path) == ".orvane") return validateOrvaneDir(path);
          return Ok();
        },
        listings_, false);
  }

 private:
  Status recordOrvaneDir(const std::string& dir) {
    auto entries = readDir(dir);
    if (!entries) return Fail(entries.error());
    const std::string clean = cleanPath(dir);
    group_ = clean;
    for (const auto& entry : *entries) {
      // Files directly in the workspace directory are not documents.
      if (!entry.is_dir) continue;
      if (auto s = recordDir(joinPath(clean, entry.name)); !s) return s;
    }
    return Ok();
  }

  Status recordDir(const std::string& dir) {
    heading(fmt::format("- {}\n", base::BaseName(dir)));
    auto walked = walkTree(
        dir,
        [this](const std::string& path, bool) {
          recordPath(path);
          return Ok();
        },
        listings_, keep_listings_);
    if (!walked) return walked;
    steps_.push_back({Step::Kind::kPassed, "  - passed\n"});
    return Ok();
  }

  void heading(std::string text) { steps_.push_back({Step::Kind::kHeading, std::move(text)}); }

  // An entry is judged by its name alone: a directory named x.yaml is passed on as well.
  void recordPath(const std::string& path) {
    std::string_view name = base::BaseName(path);
    if (!isDocumentName(name)) return;
    steps_.push_back({Step::Kind::kDocument, "", documents_.size()});
    documents_.push_back({path, schemaFor(name), group_});
  }

  // Prints what was recorded, checking the documents meanwhile, and clears the record. Fails with
  // the first document that cannot be read, printing nothing after it; else gives `walked`, the
  // outcome of the recording walk.
  Status play(Status walked) {
    std::vector<Step> steps = std::move(steps_);
    std::vector<Document> documents = std::move(documents_);
    steps_.clear();
    documents_.clear();
    const bool positions = checked_ != nullptr;
    base::InOrder<Verdict> verdicts(documents.size(), threads_,
                                    [&](std::size_t i) { return judge(documents[i], positions); });
    bool failed = false;
    for (const Step& step : steps) {
      switch (step.kind) {
        case Step::Kind::kHeading:
          *env_.out << base::ShowControls(step.text);
          failed = false;
          break;
        case Step::Kind::kDocument: {
          Verdict verdict = verdicts.Take(step.document);
          if (!verdict) return Fail(verdict.error());
          const Document& document = documents[step.document];
          if (checked_ != nullptr) {
            checked_->push_back(
                {relativeTo(root_, document.path), relativeTo(root_, document.group),
                 std::string(schema::SchemaFileName(document.schema)), verdict->empty(), *verdict});
          }
          if (verdict->empty()) break;
          failed = true;
          all_valid_ = false;
          // Names and quoted values come from the repository: controls are shown, not obeyed.
          base::PrintColored(env_, base::Color::kRed,
                             base::ShowControls(invalidLines(document, *verdict)));
          break;
        }
        case Step::Kind::kPassed:
          if (!failed) base::PrintColored(env_, base::Color::kGreen, base::ShowControls(step.text));
          break;
      }
    }
    return walked;
  }

  const base::Env& env_;
  const unsigned threads_;
  std::vector<CheckedDocument>* checked_;
  const std::filesystem::path root_;
  bool all_valid_ = true;
  std::string group_;  // of the documents recorded next
  std::vector<Step> steps_;
  std::vector<Document> documents_;
  Listings listings_;
  bool keep_listings_ = false;  // a walk around the workspaces will list their directories again
};

// The number of documents checked at once: each thread holds a whole document and its value, so
// the count stays small whatever the machine.
unsigned threadCount(unsigned threads) {
  constexpr unsigned kMaxThreads = 8;
  return threads != 0 ? threads : std::min(base::UsableCpus(), kMaxThreads);
}

// One path of a run: its header line, then the file, the workspace or the tree.
Status validatePath(const base::Env& env, Run& run, std::string_view path_text) {
  *env.out << fmt::format("Validating files in {}...\n", base::ShowControls(path_text));
  std::string path(path_text);
  if (path.empty()) {
    auto cwd = env.working_dir();
    if (!cwd) return FailWrap("failed to get current directory", cwd.error());
    auto root = git::GetGitRoot(env, *cwd);
    if (!root) return Fail(root.error());
    path = root->root.string();
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Fail(base::SystemError("stat", path, errno));
  if (!S_ISDIR(st.st_mode)) return run.validateSingleFile(path);
  if (base::BaseName(path) == ".orvane") return run.validateOrvaneDir(path);
  return run.validateTree(path);
}

}  // namespace

Status Validate(const base::Env& env, std::string_view path_text, unsigned threads) {
  Run run(env, threadCount(threads));
  return validatePath(env, run, path_text);
}

Result<bool> ValidatePaths(const base::Env& env, const ValidateOptions& options) {
  const bool report = options.format != ReportFormat::kText;
  // A report on standard output stands alone there: the text goes nowhere.
  std::ostream nowhere(nullptr);
  base::Env text_env = env;
  if (report && options.output.empty()) text_env.out = &nowhere;

  std::filesystem::path root;
  std::vector<CheckedDocument> checked;
  if (report) {
    // Reports name files relative to the repository root, as CI systems and editors expect.
    if (auto cwd = env.working_dir()) {
      if (auto repository = git::GetGitRoot(env, *cwd)) {
        std::error_code error;
        root = std::filesystem::weakly_canonical(repository->root, error);
        if (error) root = repository->root;
      }
    }
  }
  Run run(text_env, threadCount(options.threads), report ? &checked : nullptr, root);
  std::vector<std::string> paths = options.paths;
  if (paths.empty()) paths.emplace_back();
  for (const std::string& path : paths) {
    if (auto ok = validatePath(text_env, run, path); !ok) return Fail(ok.error());
  }
  if (report) {
    std::string text = RenderReport(options.format, checked);
    if (options.output.empty()) {
      *env.out << text;
    } else if (auto written = base::WriteFile(options.output, text); !written) {
      return FailWrap("failed to write the report", written.error());
    }
  }
  return run.allValid();
}

}  // namespace orvctl::workspace
