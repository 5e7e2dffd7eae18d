#include "tests/support/git_fixture.h"

#include <stdlib.h>

#include <stdexcept>

#include "tests/support/run_orvctl.h"

namespace orvctl::testing {

namespace fs = std::filesystem;

std::string RunGit(const fs::path& cwd, const std::vector<std::string>& args, const fs::path& home,
                   std::string_view date) {
  RunOptions options;
  options.cwd = cwd;
  options.env = {
      {"HOME", home.string()},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"GIT_CONFIG_GLOBAL", "/dev/null"},
      {"GIT_TERMINAL_PROMPT", "0"},
      {"GIT_AUTHOR_NAME", "Ada Tester"},
      {"GIT_AUTHOR_EMAIL", "ada@example.com"},
      {"GIT_COMMITTER_NAME", "Ada Tester"},
      {"GIT_COMMITTER_EMAIL", "ada@example.com"},
      {"GIT_AUTHOR_DATE", std::string(date)},
      {"GIT_COMMITTER_DATE", std::string(date)},
      {"LC_ALL", "C"},
  };
  options.timeout = std::chrono::seconds(30);
  auto result = RunProgram("/usr/bin/git", args, options);
  if (result.exit_code != 0) {
    std::string command = "git";
    for (const auto& arg : args) command += " " + arg;
    throw std::runtime_error(command + " failed: " + result.out + result.err);
  }
  return result.out;
}

namespace {

// Lays out what a fresh GitRepo holds below `dir`: home/, the working copy work/ and, when asked,
// the bare origin.git/ as its remote "origin".
void buildRepo(const fs::path& dir, bool with_origin) {
  const fs::path home = dir / "home";
  fs::create_directories(home);
  RunGit(dir, {"init", "-q", "-b", "main", "work"}, home);
  RunGit(dir / "work", {"config", "user.name", "Ada Tester"}, home);
  RunGit(dir / "work", {"config", "user.email", "ada@example.com"}, home);
  if (with_origin) {
    RunGit(dir, {"init", "-q", "--bare", "-b", "main", "origin.git"}, home);
    RunGit(dir / "work", {"remote", "add", "origin", (dir / "origin.git").string()}, home);
  }
}

// The layout buildRepo makes, built once per test binary and copied by every GitRepo, which spares
// each test five git processes. ctest runs every test in a process of its own, so the template
// lives on disk beside the binary, under a name holding the binary's modification time: a rebuilt
// binary (perhaps with a changed fixture) builds a fresh one. Concurrent tests of one binary each
// build into a directory of their own and the first rename wins.
fs::path templateRepo(bool with_origin) {
  const fs::path binary = fs::read_symlink("/proc/self/exe");
  const std::string stamp = std::to_string(
      static_cast<std::uint64_t>(fs::last_write_time(binary).time_since_epoch().count()));
  const fs::path cache = binary.parent_path() / (binary.filename().string() + ".git-templates");
  const fs::path ready = cache / ((with_origin ? "origin-" : "plain-") + stamp);
  if (fs::is_directory(ready)) return ready;

  fs::create_directories(cache);
  std::error_code ec;
  // Templates of earlier builds of this binary.
  for (const auto& entry : fs::directory_iterator(cache, ec)) {
    if (entry.path().filename().string().find(stamp) == std::string::npos) {
      fs::remove_all(entry.path(), ec);
    }
  }
  std::string pattern = (cache / (ready.filename().string() + ".tmp-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path building = pattern;
  buildRepo(building, with_origin);
  fs::rename(building, ready, ec);
  if (ec) fs::remove_all(building, ec);  // another test got there first
  if (!fs::is_directory(ready)) throw std::runtime_error("cannot build " + ready.string());
  return ready;
}

}  // namespace

GitRepo::GitRepo(bool with_origin) : root_(tmp_.path() / "work") {
  const fs::path source = templateRepo(with_origin);
  fs::copy(source, tmp_.path(), fs::copy_options::recursive);
  if (with_origin) {
    // The remote's URL is the only absolute path in the copy: point it at this test's origin.
    const fs::path config = root_ / ".git" / "config";
    std::string text = ReadFile(config);
    const std::string built_url = "\turl = ";
    size_t at = text.find(built_url);
    if (at == std::string::npos) throw std::runtime_error("no remote URL in " + config.string());
    at += built_url.size();
    text.replace(at, text.find('\n', at) - at, origin().string());
    tmp_.Write("work/.git/config", text);
  }
}

std::string GitRepo::Git(const std::vector<std::string>& args, std::string_view date) const {
  return RunGit(root_, args, home(), date);
}

fs::path GitRepo::Write(std::string_view relative, std::string_view content) const {
  return tmp_.Write((fs::path("work") / relative).string(), content);
}

std::string GitRepo::Commit(std::string_view message, std::string_view date,
                            std::string_view file) {
  Write(file, "change " + std::to_string(++commits_) + "\n");
  Git({"add", "-A"}, date);
  Git({"commit", "-q", "-m", std::string(message)}, date);
  return Head();
}

std::string GitRepo::Head() const {
  std::string hash = Git({"rev-parse", "HEAD"});
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  return hash;
}

void GitRepo::Push() const { Git({"push", "-q", "origin", "HEAD"}); }

}  // namespace orvctl::testing
