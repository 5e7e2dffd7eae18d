#include "orvctl/git/commit_info.h"

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"

namespace orvctl::git {
namespace {

using testing::GitRepo;
using testing::ScriptedEnv;

TEST(FormatCommitTime, InTheCommitsOwnZone) {
  struct Case {
    std::int64_t seconds;
    int offset;
    std::string want;
  } cases[] = {
      {1741076100, 60, "Tue Mar 04 09:15:00 2025 +0100"},
      {1741076100, 0, "Tue Mar 04 08:15:00 2025 +0000"},
      {1741076100, -330, "Tue Mar 04 02:45:00 2025 -0530"},
      {1741076100, 14 * 60, "Tue Mar 04 22:15:00 2025 +1400"},
      {0, -60, "Wed Dec 31 23:00:00 1969 -0100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatCommitTime(c.seconds, c.offset), c.want);
  }
}

TEST(FormatCommitText, IndentsNonEmptyLines) {
  EXPECT_EQ(FormatCommitText("abc", "Ada", "ada@example.com", "T", "Subject\n\nBody\n"),
            "commit abc\nAuthor: Ada <ada@example.com>\nDate:   T\n\n    Subject\n\n    Body\n\n");
  EXPECT_EQ(FormatCommitText("abc", "Ada", "a@b", "T", "one line"),
            "commit abc\nAuthor: Ada <a@b>\nDate:   T\n\n    one line\n");
}

TEST(GetCommitInfo, ReadsHeadInANonUTCZone) {
  GitRepo repo;
  std::string hash =
      repo.Commit("Add flash test\n\nWith a body line.", "2025-03-04T09:15:00+01:00");
  ScriptedEnv fake(repo.root());
  auto info = getCommitInfo(fake.env, repo.root());
  ASSERT_TRUE(info.has_value()) << info.error().message();
  EXPECT_EQ(info->hash, hash);
  EXPECT_EQ(info->message, "Add flash test\n\nWith a body line.\n");
  EXPECT_EQ(info->text, "commit " + hash +
                            "\nAuthor: Ada Tester <ada@example.com>\n"
                            "Date:   Tue Mar 04 09:15:00 2025 +0100\n\n"
                            "    Add flash test\n\n    With a body line.\n\n");
}

TEST(GetCommitInfo, Failures) {
  {
    SCOPED_TRACE("no commit yet");
    GitRepo repo;
    ScriptedEnv fake(repo.root());
    auto info = getCommitInfo(fake.env, repo.root());
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error().message().rfind("failed to get head hash: ", 0), 0u)
        << info.error().message();
  }
  {
    SCOPED_TRACE("unclean");
    GitRepo repo;
    repo.Commit("first");
    repo.Write("new.txt", "x");
    ScriptedEnv fake(repo.root());
    auto info = getCommitInfo(fake.env, repo.root());
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error().message(), "please commit or stash your changes before synchronizing");
  }
}

}  // namespace
}  // namespace orvctl::git
