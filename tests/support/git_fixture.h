#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {

// The commit date every fixture commit gets unless a test names another.
inline constexpr std::string_view kCommitDate = "2025-03-04T09:15:00+01:00";

// Runs `git` in `cwd` with a scrubbed environment (HOME set to `home`, no system or global
// configuration, fixed identity, author and committer date `date`). Returns git's standard
// output; throws std::runtime_error with git's messages when it fails.
std::string RunGit(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                   const std::filesystem::path& home, std::string_view date = kCommitDate);

// A temporary working copy `<tmp>/work` on branch main with user.name and user.email set and,
// unless told otherwise, a bare repository `<tmp>/origin.git` as its remote "origin".
class GitRepo {
 public:
  explicit GitRepo(bool with_origin = true);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path origin() const { return tmp_.path() / "origin.git"; }
  // A directory to use as HOME, outside the working copy.
  std::filesystem::path home() const { return tmp_.path() / "home"; }
  const TempDir& tmp() const { return tmp_; }

  // Runs git in the working copy.
  std::string Git(const std::vector<std::string>& args, std::string_view date = kCommitDate) const;
  // Writes `content` to `relative` below the working copy.
  std::filesystem::path Write(std::string_view relative, std::string_view content) const;
  // Writes a new content to `file`, stages everything and commits; returns the new hash.
  std::string Commit(std::string_view message, std::string_view date = kCommitDate,
                     std::string_view file = "file.txt");
  // The commit HEAD names.
  std::string Head() const;
  // Pushes the current branch to origin, which also creates its remote-tracking reference.
  void Push() const;

 private:
  TempDir tmp_;
  std::filesystem::path root_;
  int commits_ = 0;
};

}  // namespace orvctl::testing
