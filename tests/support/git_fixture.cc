#include "tests/support/git_fixture.h"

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

GitRepo::GitRepo(bool with_origin) : root_(tmp_.path() / "work") {
  fs::create_directories(home());
  RunGit(tmp_.path(), {"init", "-q", "-b", "main", "work"}, home());
  Git({"config", "user.name", "Ada Tester"});
  Git({"config", "user.email", "ada@example.com"});
  if (with_origin) {
    RunGit(tmp_.path(), {"init", "-q", "--bare", "-b", "main", "origin.git"}, home());
    Git({"remote", "add", "origin", origin().string()});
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
