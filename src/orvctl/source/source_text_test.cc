#include "orvctl/source/source_text.h"

#include <gtest/gtest.h>

namespace orvctl::source {
namespace {

TEST(ParseSourceAndRepository, Forms) {
  struct Case {
    const char* text;
    const char* source;
    const char* repository;
  } cases[] = {
      {"https://github-host/owner/repo.git", "github-host", "owner/repo"},
      {"git@github-host:owner/repo.git", "github-host", "owner/repo"},
      {"https://user@gitlab-host/group/sub/project", "gitlab-host", "group/sub/project"},
      {"https://user:s3cret@gitlab-host/group/project", "gitlab-host", "group/project"},
      {"ssh://git@gitlab-host:2222/group/project.git", "gitlab-host", "group/project"},
      {"ssh://user@gerrit-host:29418/platform/firmware", "gerrit-host", "platform/firmware"},
      {"http://gitlab-host:8080/group/project", "gitlab-host", "group/project"},
      {"github:owner/repo", "github", "owner/repo"},
      {"github:/repo", "github", "/repo"},
      {"gitlab-host:8443:group/project", "gitlab-host", "group/project"},
      {"gitlab-host:project", "gitlab-host", "project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto split = ParseSourceAndRepository(c.text);
    ASSERT_TRUE(split.has_value()) << split.error().message();
    EXPECT_EQ(split->source, c.source);
    EXPECT_EQ(split->repository, c.repository);
  }
}

TEST(ParseSourceAndRepository, Failures) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"gerrit-host", "invalid format gerrit-host, example-format: github.com:owner/repository"},
      {"gerrit-host/", "invalid format gerrit-host/, example-format: github.com:owner/repository"},
      {"gerrit-host:", "invalid format gerrit-host:, example-format: github.com:owner/repository"},
      {"gerrit-host:29418/",
       "invalid format gerrit-host:29418/, example-format: github.com:owner/repository"},
      // The password never reaches the message.
      {"https://me:s3cret@host",
       "invalid format host, example-format: github.com:owner/repository"},
      {"", "invalid format , example-format: github.com:owner/repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto split = ParseSourceAndRepository(c.text);
    ASSERT_FALSE(split.has_value());
    EXPECT_EQ(split.error().message(), c.message);
  }
}

TEST(TrimGitRemoteURL, PrefixesSuffixAndUserInformation) {
  EXPECT_EQ(trimGitRemoteURL("git@host:o/r.git"), "host:o/r");
  EXPECT_EQ(trimGitRemoteURL("ssh://git@host:22/o/r.git"), "host:22/o/r");
  EXPECT_EQ(trimGitRemoteURL("https://a:b@host/o/r"), "host/o/r");
  EXPECT_EQ(trimGitRemoteURL("host/o/r.git.git"), "host/o/r.git");
}

TEST(RemovePortFromSource, OnlyATrailingNumber) {
  EXPECT_EQ(removePortFromSource("host:8443"), "host");
  EXPECT_EQ(removePortFromSource("host:"), "host:");
  EXPECT_EQ(removePortFromSource("host:84a"), "host:84a");
  EXPECT_EQ(removePortFromSource("a:1:2"), "a:1");
  EXPECT_EQ(removePortFromSource("host"), "host");
}

}  // namespace
}  // namespace orvctl::source
