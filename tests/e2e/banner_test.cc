// The repository half of the start-up banner; the user half is covered with the login tests.

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {
namespace {

std::string Banner(const std::filesystem::path& cwd, const std::filesystem::path& home) {
  auto r = RunOrvctl({"version"}, {.cwd = cwd, .env = {{"HOME", home.string()}}});
  EXPECT_EQ(r.exit_code, 0);
  return r.out.substr(0, r.out.find("Orvane CLI"));
}

TEST(Banner, RepositoryHalf) {
  TempDir outside;
  EXPECT_EQ(Banner(outside.path(), outside.path()), "Not authorized \n\n");

  GitRepo repo;
  // No commit yet: HEAD does not resolve.
  EXPECT_EQ(Banner(repo.root(), repo.home()), "Not authorized \n\n");

  std::string head = repo.Commit("first");
  std::string url = repo.origin().string();
  EXPECT_EQ(Banner(repo.root(), repo.home()),
            "Not authorized in " + url + "@" + head.substr(0, 7) + "\n\n");
  std::filesystem::create_directories(repo.root() / "deep/sub");
  EXPECT_EQ(Banner(repo.root() / "deep/sub", repo.home()),
            "Not authorized in " + url + "@" + head.substr(0, 7) + "\n\n");

  // The first of several URLs of the remote.
  repo.Git({"config", "--add", "remote.origin.url", "https://example.invalid/second.git"});
  EXPECT_EQ(Banner(repo.root(), repo.home()),
            "Not authorized in " + url + "@" + head.substr(0, 7) + "\n\n");

  // Credentials written into the URL are not shown.
  repo.Git({"config", "--replace-all", "remote.origin.url",
            "https://user:s3cret@git.example.invalid/fw.git"});
  std::string shown = Banner(repo.root(), repo.home());
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
  EXPECT_NE(shown.find("git.example.invalid/fw.git@" + head.substr(0, 7)), std::string::npos)
      << shown;

  repo.Git({"remote", "remove", "origin"});
  EXPECT_EQ(Banner(repo.root(), repo.home()), "Not authorized \n\n");
}

}  // namespace
}  // namespace orvctl::testing
