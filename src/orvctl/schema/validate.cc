#include "orvctl/schema/validate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/strings.h"
#include "orvctl/git/repository.h"
#include "orvctl/schema/regex.h"
#include "orvctl/schema/validate_schema.h"

namespace orvctl::schema {

namespace {

namespace fs = std::filesystem;

// "<op> <path>: <reason>", the reason in lower case as the C library words it
// ("open /x/a.yaml: permission denied").
Error pathError(std::string_view op, std::string_view path, int error_number) {
  std::string reason = std::strerror(error_number);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] += 'a' - 'A';
  return Error(fmt::format("{} {}: {}", op, path, reason));
}

// The last element of `path`, trailing slashes ignored.
std::string_view baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

std::string joinPath(std::string_view dir, std::string_view name) {
  return (fs::path(dir) / name).lexically_normal().string();
}

// Names in `dir`, byte-sorted.
Result<std::vector<std::string>> readDirNames(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Fail(pathError("open", dir, ec.value()));
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return Fail(pathError("readdirent", dir, ec.value()));
  std::sort(names.begin(), names.end());
  return names;
}

using Visit = std::function<Status(const std::string& path, bool is_dir)>;

Status walkEntry(const std::string& path, bool is_dir, const Visit& visit) {
  if (!is_dir) return visit(path, false);
  auto names = readDirNames(path);
  if (!names) return Fail(names.error());
  if (auto s = visit(path, true); !s) return s;
  for (const auto& name : *names) {
    std::string child = joinPath(path, name);
    struct stat st {};
    if (lstat(child.c_str(), &st) != 0) return Fail(pathError("lstat", child, errno));
    if (auto s = walkEntry(child, S_ISDIR(st.st_mode), visit); !s) return s;
  }
  return Ok();
}

// Visits `root` and everything below it: entries in name order, depth first, each directory
// before its contents; symbolic links are reported, never followed. The first error ends it.
Status walkTree(const std::string& root, const Visit& visit) {
  struct stat st {};
  if (lstat(root.c_str(), &st) != 0) return Fail(pathError("lstat", root, errno));
  return walkEntry(root, S_ISDIR(st.st_mode), visit);
}

// The schema of a document by its base name; the first pattern that matches decides.
Schema schemaFor(std::string_view name) {
  struct Rule {
    std::optional<Regex> regex;
    Schema schema;
  };
  static const std::vector<Rule> kRules = [] {
    std::vector<Rule> rules;
    auto add = [&](std::string_view pattern, Schema schema) {
      auto compiled = Regex::Compile(pattern);
      rules.push_back({compiled ? std::optional<Regex>(std::move(*compiled)) : std::nullopt,
                       schema});
    };
    add(R"(^workflow\.(yaml|yml)$)", Schema::WorkflowSchema);
    add(R"(^pre\.(yaml|yml)$)", Schema::DUTPrePostSchema);
    add(R"(^post\.(yaml|yml)$)", Schema::DUTPrePostSchema);
    add(R"(^storage\.(yaml|yml)$)", Schema::StorageSchema);
    add(R"(^dut\.(yaml|yml)$)", Schema::DUTSchema);
    return rules;
  }();
  for (const auto& rule : kRules) {
    if (rule.regex && rule.regex->Search(name)) return rule.schema;
  }
  return Schema::TestSchema;
}

// Reads a document whole. nullopt when it is larger than kMaxDocumentSize.
Result<std::optional<std::string>> readDocument(const std::string& path) {
  // O_NONBLOCK: a FIFO named like a document must not hang the run.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(pathError("open", path, errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) return Fail(pathError("stat", path, errno));
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return Fail(fmt::format("read {}: not a regular file", path));
  }
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxDocumentSize) {
    return std::optional<std::string>();
  }
  std::string data;
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(pathError("read", path, errno));
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > kMaxDocumentSize) return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(data));
}

// One validate run: its output and the failed-flag of the current subdirectory or file.
class Run {
 public:
  explicit Run(const base::Env& env) : env_(env) {}

  Status validateSingleFile(const std::string& path) {
    failed_ = false;
    if (auto s = validatePath(path); !s) return s;
    if (!failed_) base::PrintColored(env_, base::Color::kGreen, "- validation passed");
    return Ok();
  }

  Status validateOrvaneDir(const std::string& dir) {
    auto names = readDirNames(dir);
    if (!names) return Fail(names.error());
    for (const auto& name : *names) {
      std::string path = joinPath(dir, name);
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) return Fail(pathError("lstat", path, errno));
      // Files directly in the workspace directory are not documents.
      if (!S_ISDIR(st.st_mode)) continue;
      if (auto s = validateDir(path); !s) return s;
    }
    return Ok();
  }

  // Walks a tree and validates every ".orvane" directory met, going on below it as well.
  Status validateTree(const std::string& root) {
    return walkTree(root, [this](const std::string& path, bool is_dir) -> Status {
      if (is_dir && baseName(path) == ".orvane") return validateOrvaneDir(path);
      return Ok();
    });
  }

 private:
  Status validateDir(const std::string& dir) {
    *env_.out << fmt::format("- {}\n", baseName(dir));
    failed_ = false;
    auto walked = walkTree(dir, [this](const std::string& path, bool) {
      return validatePath(path);
    });
    if (!walked) return walked;
    if (!failed_) base::PrintColored(env_, base::Color::kGreen, "  - passed\n");
    return Ok();
  }

  // An entry is judged by its name alone: a directory named x.yaml is passed on as well.
  Status validatePath(const std::string& path) {
    std::string_view name = baseName(path);
    if (!base::EndsWith(name, ".yml") && !base::EndsWith(name, ".yaml")) return Ok();
    return validateFile(path, schemaFor(name));
  }

  Status validateFile(const std::string& path, Schema schema) {
    auto document = readDocument(path);
    if (!document) return Fail(document.error());
    Status verdict =
        *document ? ValidateSchema(**document, schema)
                  : Fail(fmt::format("file is too large to validate: more than {} bytes",
                                     kMaxDocumentSize));
    if (verdict) return Ok();
    failed_ = true;
    std::string text = base::ReplaceAll(verdict.error().message(), "- ", "    - ");
    base::PrintColored(env_, base::Color::kRed, fmt::format("  - {}: {}\n", path, text));
    return Ok();
  }

  const base::Env& env_;
  bool failed_ = false;
};

}  // namespace

Status Validate(const base::Env& env, std::string_view path_text) {
  *env.out << fmt::format("Validating files in {}...\n", path_text);
  std::string path(path_text);
  if (path.empty()) {
    auto cwd = env.working_dir();
    if (!cwd) return FailWrap("failed to get current directory", cwd.error());
    auto root = git::GetGitRoot(env, *cwd);
    if (!root) return Fail(root.error());
    path = root->root.string();
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Fail(pathError("stat", path, errno));
  Run run(env);
  if (!S_ISDIR(st.st_mode)) return run.validateSingleFile(path);
  if (baseName(path) == ".orvane") return run.validateOrvaneDir(path);
  return run.validateTree(path);
}

}  // namespace orvctl::schema
