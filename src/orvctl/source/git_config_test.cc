#include "orvctl/source/git_config.h"

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"

namespace orvctl::source {
namespace {

using testing::GitRepo;
using testing::ScriptedEnv;

TEST(ParseGitConfig, OneURLIsTakenWithoutAsking) {
  GitRepo repo;
  ScriptedEnv fake(repo.root() / "sub", {{"HOME", repo.home().string()}});
  auto url = ParseGitConfig(fake.env, "");
  ASSERT_TRUE(url.has_value()) << url.error().message();
  EXPECT_EQ(*url, repo.origin().string());
  EXPECT_EQ(fake.out.str(), "");
}

TEST(ParseGitConfig, SeveralURLsAreChosenByNumber) {
  GitRepo repo;
  repo.Git({"remote", "add", "mirror", "https://git.example.com/a/fw.git"});
  repo.Git({"remote", "set-url", "--add", "mirror", "https://me:hunter2@git.example.com/a/fw.git"});
  repo.Git({"remote", "set-url", "--add", "mirror", "https://git.example.com/a/fw.git"});
  const std::string listing =
      "Multiple remote URLs found for mirror:\n"
      "1. https://git.example.com/a/fw.git\n"
      "2. https://xxxxx@git.example.com/a/fw.git\n"
      "3. https://git.example.com/a/fw.git\n"
      "Select a URL: ";
  struct Case {
    std::string input;
    std::string want_url;
    std::string want_error;
  } cases[] = {
      {"2\n", "https://me:hunter2@git.example.com/a/fw.git", ""},
      {"  3 \n", "https://git.example.com/a/fw.git", ""},
      {"1", "https://git.example.com/a/fw.git", ""},
      {"0\n", "", "invalid selection: 0"},
      {"4\n", "", "invalid selection: 4"},
      {"-1\n", "", "invalid selection: -1"},
      {"two\n", "", "failed to read user input: expected integer"},
      {"1 2\n", "", "failed to read user input: expected newline"},
      {"\n", "", "failed to read user input: unexpected newline"},
      {"", "", "failed to read user input: EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ScriptedEnv fake(repo.root(), {{"HOME", repo.home().string()}}, c.input);
    auto url = ParseGitConfig(fake.env, "mirror");
    EXPECT_EQ(fake.out.str(), listing);
    if (c.want_error.empty()) {
      ASSERT_TRUE(url.has_value()) << url.error().message();
      EXPECT_EQ(*url, c.want_url);
    } else {
      ASSERT_FALSE(url.has_value());
      EXPECT_EQ(url.error().message(), c.want_error);
    }
  }
}

TEST(ParseGitConfig, Failures) {
  GitRepo repo;
  repo.Git({"config", "remote.bare.fetch", "+refs/heads/*:refs/remotes/bare/*"});
  testing::TempDir outside;
  struct Case {
    std::filesystem::path cwd;
    std::string remote;
    std::string want_prefix;
  } cases[] = {
      {repo.root(), "upstream", "failed to get remote upstream: "},
      {repo.root(), "bare", "remote bare has no URLs configured"},
      {outside.path(), "", "failed to get git root: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remote);
    ScriptedEnv fake(c.cwd, {{"HOME", repo.home().string()}});
    auto url = ParseGitConfig(fake.env, c.remote);
    ASSERT_FALSE(url.has_value());
    EXPECT_TRUE(url.error().message().starts_with(c.want_prefix)) << url.error().message();
  }
}

}  // namespace
}  // namespace orvctl::source
