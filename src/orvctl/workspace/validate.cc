#include "orvctl/workspace/validate.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <sys/stat.h>

#include "orvctl/base/files.h"
#include "orvctl/base/in_order.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/repository.h"
#include "orvctl/workspace/layout.h"

namespace orvctl::workspace {

namespace fs = std::filesystem;

namespace {

// `dir` and `name` joined by one slash. Paths below the given one are formed only this way, from
// names read from directories, so they stay clean once the given path is.
std::string joinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// `path` in its shortest lexical form, as Go's filepath.Clean gives it ("/a/./b/" is "/a/b").
std::string cleanPath(const std::string& path) {
  std::string clean = fs::path(path).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean.empty() ? "." : clean;
}

struct DirEntry {
  std::string name;
  bool is_dir;  // a directory itself, not a link to one
};

// The entries of `dir`, byte-sorted by name.
Result<std::vector<DirEntry>> listDir(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Fail(base::SystemError("open", dir, ec.value()));
  std::vector<DirEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // The type the directory listed is used where it has one; a link is never followed.
    std::error_code type_ec;
    bool is_dir = !entry.is_symlink(type_ec) && entry.is_directory(type_ec);
    if (type_ec) return Fail(base::SystemError("lstat", entry.path(), type_ec.value()));
    entries.push_back(DirEntry{entry.path().filename().string(), is_dir});
  }
  if (ec) return Fail(base::SystemError("readdirent", dir, ec.value()));
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

// The nearest directory named like the workspace that holds `clean`, by its path; empty when
// there is none.
std::string enclosingWorkspace(const std::string& clean) {
  fs::path path(clean);
  for (fs::path at = path.parent_path(); !at.empty() && at != at.root_path();
       at = at.parent_path()) {
    if (at.filename() == kWorkspaceDir) return at.string();
  }
  return {};
}

// The nearest directory named like the workspace that holds `path`, or else its directory.
std::string groupOf(const std::string& path) {
  std::string workspace = enclosingWorkspace(path);
  return workspace.empty() ? fs::path(path).parent_path().string() : workspace;
}

// A document to check.
struct Pending {
  std::string path;
  std::string group;
  schema::Schema schema;
};

// Reads a document whole. nullopt when it is larger than kMaxDocumentSize.
Result<std::optional<std::string>> readDocument(const std::string& path) {
  auto file = base::ReadBoundedFile(path, kMaxDocumentSize);
  if (!file) return Fail(file.error());
  if (file->missing) return Fail(base::SystemError("open", path, ENOENT));
  if (file->too_large) return std::optional<std::string>();
  return std::optional<std::string>(std::move(file->content));
}

// What is wrong with a document; nothing when it is valid. Fails when the document cannot be
// read, which ends the run.
using Verdict = Result<std::vector<schema::Finding>>;

Verdict judge(const Pending& document, bool positions) {
  auto text = readDocument(document.path);
  if (!text) return Fail(text.error());
  if (!*text) {
    return std::vector<schema::Finding>{
        {.description =
             fmt::format("file is too large to validate: more than {} bytes", kMaxDocumentSize)}};
  }
  auto findings = schema::CheckDocument(**text, document.schema, positions);
  // The validator failing on a document makes that document invalid, not the run.
  if (!findings) return std::vector<schema::Finding>{{.description = findings.error().message()}};
  return findings;
}

// One run: the walks over the paths are recorded first, then the documents they met are checked
// on several threads and handed over in walk order. Reading, parsing and checking the documents
// is nearly all of a run's time, and each document is checked on its own: a workspace of
// thousands is done in a fraction of the time.
class Checker {
 public:
  explicit Checker(const base::Env& env) : env_(env) {}

  Checked Run(const std::vector<std::string>& paths, bool positions, unsigned threads) {
    for (const std::string& path : paths) {
      if (Status planned = planPath(path); !planned) {
        out_.failure = planned.error();
        break;
      }
    }
    check(positions, threads);
    return std::move(out_);
  }

 private:
  Status planPath(const std::string& given) {
    event(RunEvent::Kind::kPath, given);
    std::string path = given;
    if (path.empty()) {
      auto cwd = env_.working_dir();
      if (!cwd) return FailWrap("failed to get current directory", cwd.error());
      auto root = git::GetGitRoot(env_, *cwd);
      if (!root) return Fail(root.error());
      path = root->root.string();
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return Fail(base::SystemError("stat", path, errno));
    if (!S_ISDIR(st.st_mode)) {
      planFile(path);
      return Ok();
    }
    std::string clean = cleanPath(path);
    if (base::BaseName(clean) == kWorkspaceDir) return planWorkspace(clean, nullptr);
    if (std::string workspace = enclosingWorkspace(clean); !workspace.empty()) {
      return planPart(workspace, clean);
    }
    return planTree(clean);
  }

  // A file given by its path is checked by its name, wherever it stands.
  void planFile(const std::string& path) {
    std::string_view name = base::BaseName(path);
    // Passing a file that was never read would be a false verdict.
    if (!IsDocumentName(name)) {
      event(RunEvent::Kind::kSkipped, path);
      return;
    }
    document(path, groupOf(path), SchemaOf(name));
    event(RunEvent::Kind::kFileEnd);
  }

  // A workspace, folder by folder. With `nested`, the workspaces met below it are added there,
  // in walk order.
  Status planWorkspace(const std::string& workspace, std::vector<std::string>* nested) {
    auto entries = listDir(workspace);
    if (!entries) return Fail(entries.error());
    for (const auto& entry : *entries) {
      // A file directly in the workspace directory is never checked (Place).
      if (!entry.is_dir) continue;
      event(RunEvent::Kind::kFolder, entry.name);
      if (auto walked = walkBelow(joinPath(workspace, entry.name), entry.name, workspace, nested);
          !walked) {
        return walked;
      }
      event(RunEvent::Kind::kFolderEnd);
    }
    return Ok();
  }

  // A directory inside a workspace, as the folder (or the part of one) that it is there.
  Status planPart(const std::string& workspace, const std::string& dir) {
    std::string relative = dir.substr(workspace.size() + 1);
    event(RunEvent::Kind::kFolder, relative);
    if (auto walked = walkBelow(dir, relative, workspace, nullptr); !walked) return walked;
    event(RunEvent::Kind::kFolderEnd);
    return Ok();
  }

  // Every file below `dir` (at `relative` in `workspace`) that the layout has checked; an entry
  // is judged by its name alone, so a directory named x.yaml is taken as well (and ends the run
  // when it is read).
  Status walkBelow(const std::string& dir, const std::string& relative,
                   const std::string& workspace, std::vector<std::string>* nested) {
    auto entries = listDir(dir);
    if (!entries) return Fail(entries.error());
    for (const auto& entry : *entries) {
      std::string path = joinPath(dir, entry.name);
      std::string below = joinPath(relative, entry.name);
      Placement placement = Place(below);
      if (placement.checked) document(path, workspace, placement.schema);
      if (!entry.is_dir) continue;
      if (nested != nullptr && entry.name == kWorkspaceDir) nested->push_back(path);
      if (auto walked = walkBelow(path, below, workspace, nested); !walked) return walked;
    }
    return Ok();
  }

  // Every workspace in the tree at `dir`, in walk order; a workspace is followed by those below
  // it.
  Status planTree(const std::string& dir) {
    auto entries = listDir(dir);
    if (!entries) return Fail(entries.error());
    for (const auto& entry : *entries) {
      if (!entry.is_dir) continue;
      std::string path = joinPath(dir, entry.name);
      if (entry.name != kWorkspaceDir) {
        if (auto walked = planTree(path); !walked) return walked;
        continue;
      }
      std::vector<std::string> nested;
      if (auto planned = planWorkspace(path, &nested); !planned) return planned;
      for (const std::string& inner : nested) {
        if (auto planned = planWorkspace(inner, nullptr); !planned) return planned;
      }
    }
    return Ok();
  }

  void event(RunEvent::Kind kind, std::string text = {}) {
    out_.events.push_back(RunEvent{kind, std::move(text)});
  }

  void document(std::string path, std::string group, schema::Schema schema) {
    out_.events.push_back(RunEvent{RunEvent::Kind::kDocument, {}, pending_.size()});
    pending_.push_back(Pending{std::move(path), std::move(group), schema});
  }

  // Checks the documents met, in walk order; the first that cannot be read ends the run there.
  void check(bool positions, unsigned threads) {
    base::InOrder<Verdict> verdicts(pending_.size(), threads,
                                    [&](std::size_t i) { return judge(pending_[i], positions); });
    out_.documents.reserve(pending_.size());
    for (std::size_t e = 0; e < out_.events.size(); ++e) {
      if (out_.events[e].kind != RunEvent::Kind::kDocument) continue;
      Pending& pending = pending_[out_.events[e].document];
      Verdict verdict = verdicts.Take(out_.events[e].document);
      if (!verdict) {
        out_.failure = verdict.error();
        out_.events.resize(e);
        return;
      }
      out_.documents.push_back(CheckedDocument{std::move(pending.path), std::move(pending.group),
                                               pending.schema, std::move(*verdict)});
    }
  }

  const base::Env& env_;
  Checked out_;
  std::vector<Pending> pending_;
};

// The number of documents checked at once: each thread holds a whole document and its value, so
// the count stays small whatever the machine.
unsigned threadCount(unsigned threads) {
  constexpr unsigned kMaxThreads = 8;
  return threads != 0 ? threads : std::min(base::UsableCpus(), kMaxThreads);
}

// A failure of the run as validate reports it: the names in it stay within its line.
Error shown(const Error& error) {
  return Error(base::ShowControlsInLine(error.message()), error.kind());
}

// Fails when `output` is a document that the run checked: the report must not overwrite it.
Status refuseDocument(const fs::path& output, const std::vector<CheckedDocument>& documents) {
  struct stat target {};
  // Nothing there yet, so no document of this run.
  if (stat(output.c_str(), &target) != 0) return Ok();
  for (const CheckedDocument& document : documents) {
    struct stat st {};
    if (stat(document.path.c_str(), &st) == 0 && st.st_dev == target.st_dev &&
        st.st_ino == target.st_ino) {
      return Fail(fmt::format("--output {} is one of the documents checked: name another file",
                              base::ShowControlsInLine(output.string())));
    }
  }
  return Ok();
}

// The root of the repository around the working directory, which reports name files relative
// to; empty when there is none.
fs::path repositoryRoot(const base::Env& env) {
  auto cwd = env.working_dir();
  if (!cwd) return {};
  auto repository = git::GetGitRoot(env, *cwd);
  if (!repository) return {};
  std::error_code error;
  fs::path root = fs::weakly_canonical(repository->root, error);
  return error ? repository->root : root;
}

}  // namespace

Checked CheckPaths(const base::Env& env, const std::vector<std::string>& paths, bool positions,
                   unsigned threads) {
  return Checker(env).Run(paths, positions, threadCount(threads));
}

Result<bool> ValidatePaths(const base::Env& env, const ValidateOptions& options) {
  const bool report = options.format != ReportFormat::kText;
  std::vector<std::string> paths = options.paths;
  if (paths.empty()) paths.emplace_back();
  // Reports place every finding; the text needs no positions.
  Checked checked = CheckPaths(env, paths, report, options.threads);
  if (report && options.output) {
    if (auto refused = refuseDocument(*options.output, checked.documents); !refused) {
      return Fail(refused.error());
    }
  }
  // A report on standard output stands alone there: the text goes nowhere.
  if (!report || options.output) {
    *env.out << RenderReport(ReportFormat::kText, checked, {.color = env.color});
    env.out->flush();
  }
  if (checked.failure) return Fail(shown(*checked.failure));
  if (checked.documents.empty()) {
    std::string named;
    for (const std::string& path : paths) {
      if (!named.empty()) named += ", ";
      named += path.empty() ? "." : path;
    }
    return Fail(shown(Error(fmt::format(
        "nothing under {} is a workspace document: name the workspace (.orvane) or a file in it",
        named))));
  }
  if (report) {
    // Reports name files relative to the repository root, as CI systems and editors expect.
    std::string text = RenderReport(options.format, checked, {.root = repositoryRoot(env)});
    if (!options.output) {
      *env.out << text;
    } else if (auto written = base::WriteFile(*options.output, text); !written) {
      return FailWrap("failed to write the report", shown(written.error()));
    }
  }
  return std::all_of(checked.documents.begin(), checked.documents.end(),
                     [](const CheckedDocument& document) { return document.valid(); });
}

Status Validate(const base::Env& env, std::string_view path, unsigned threads) {
  auto valid = ValidatePaths(env, {.paths = {std::string(path)}, .threads = threads});
  if (!valid) return Fail(valid.error());
  return Ok();
}

}  // namespace orvctl::workspace
