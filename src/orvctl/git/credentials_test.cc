#include "orvctl/git/credentials.h"

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"

namespace orvctl::git {
namespace {

using testing::ScriptedEnv;

TEST(DeriveHTTPSAuth, FromTheEnvironment) {
  struct Case {
    std::string url;
    std::map<std::string, std::string> vars;
    std::string want_user;
  } cases[] = {
      {"https://github.com/acme/fw.git",
       {{"GIT_TOKEN", "t0k"}, {"GITLAB_USERNAME", "gl"}, {"GERRIT_USERNAME", "gr"}},
       "token"},
      {"https://gitlab.example.com/group/fw.git",
       {{"GIT_TOKEN", "t0k"}, {"GITLAB_USERNAME", "gl"}},
       "gl"},
      {"https://gitlab.example.com/group/fw.git", {{"GIT_TOKEN", "t0k"}}, "token"},
      {"https://gerrit.example.com:8443/fw",
       {{"GIT_TOKEN", "t0k"}, {"GERRIT_USERNAME", "gr"}},
       "gr"},
      {"https://git.example.com/fw", {{"GIT_TOKEN", "t0k"}, {"GITLAB_USERNAME", "gl"}}, "token"},
      // The host decides, with its port; the path does not.
      {"https://git.example.com/github/fw",
       {{"GIT_TOKEN", "t0k"}, {"GITLAB_USERNAME", "gl"}},
       "token"},
      {"https://example.com:8443/gitlab",
       {{"GIT_TOKEN", "t0k"}, {"GITLAB_USERNAME", "gl"}},
       "token"},
      {"https://me@gitlab.example.com/x", {{"GIT_TOKEN", "t0k"}, {"GITLAB_USERNAME", "gl"}}, "gl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ScriptedEnv fake("/", c.vars, "should not be read\n");
    auto credentials = deriveHTTPSAuth(fake.env, c.url);
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->username, c.want_user);
    EXPECT_EQ(credentials->secret, "t0k");
    EXPECT_EQ(fake.out.str(), "") << "no prompt with GIT_TOKEN set";
  }
}

TEST(DeriveHTTPSAuth, Prompts) {
  struct Case {
    std::string name;
    std::string url;
    std::string input;
    std::string want_out;
    std::optional<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"github asks only for the secret", "https://github.com/acme/fw.git", "  s3cret \n",
       "Enter token/password for https://github.com/acme/fw.git: ",
       std::pair<std::string, std::string>{"token", "s3cret"}},
      {"other hosts ask for both", "https://gitlab.example.com/fw.git", " me \ns3cret\n",
       "Enter username for https://gitlab.example.com/fw.git: "
       "Enter token/password for https://gitlab.example.com/fw.git: ",
       std::pair<std::string, std::string>{"me", "s3cret"}},
      {"empty secret", "https://github.com/acme/fw.git", "\n",
       "Enter token/password for https://github.com/acme/fw.git: ", std::nullopt},
      {"empty user name", "https://example.com/fw.git", "\ns3cret\n",
       "Enter username for https://example.com/fw.git: "
       "Enter token/password for https://example.com/fw.git: ",
       std::nullopt},
      {"end of input", "https://example.com/fw.git", "",
       "Enter username for https://example.com/fw.git: "
       "Enter token/password for https://example.com/fw.git: ",
       std::nullopt},
      {"a password in the URL is not shown", "https://me:hunter2@example.com/fw.git", "me\nx\n",
       "Enter username for https://xxxxx@example.com/fw.git: "
       "Enter token/password for https://xxxxx@example.com/fw.git: ",
       std::pair<std::string, std::string>{"me", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv fake("/", {{"GIT_TOKEN", ""}, {"GITLAB_USERNAME", "ignored"}}, c.input);
    auto credentials = deriveHTTPSAuth(fake.env, c.url);
    EXPECT_EQ(fake.out.str(), c.want_out);
    if (!c.want) {
      EXPECT_FALSE(credentials.has_value());
      continue;
    }
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->username, c.want->first);
    EXPECT_EQ(credentials->secret, c.want->second);
  }
}

TEST(DeriveHTTPSAuth, UnparsableURL) {
  for (std::string url : {"https://exa mple.com/x", "https://example.com:port/x", "https://[::1/x",
                          "https://example.com/%zz"}) {
    SCOPED_TRACE(url);
    ScriptedEnv fake("/", {{"GIT_TOKEN", "t0k"}});
    EXPECT_FALSE(deriveHTTPSAuth(fake.env, url).has_value());
    EXPECT_EQ(fake.out.str(), "Failed to parse remote URL: " + url + "\n");
  }
  // A control character of the repository's URL is shown, not sent to the terminal.
  ScriptedEnv control("/", {{"GIT_TOKEN", "t0k"}});
  EXPECT_FALSE(deriveHTTPSAuth(control.env, "https://h/\x01\x1b[2J").has_value());
  EXPECT_EQ(control.out.str(), "Failed to parse remote URL: https://h/\\x01\\x1b[2J\n");
  ScriptedEnv fake("/", {{"GIT_TOKEN", "t0k"}});
  EXPECT_FALSE(deriveHTTPSAuth(fake.env, "https://me:hunter2@exa mple.com/x").has_value());
  EXPECT_EQ(fake.out.str(), "Failed to parse remote URL: https://xxxxx@exa mple.com/x\n");
}

TEST(URLHost, Parts) {
  struct Case {
    std::string url;
    std::optional<std::string> want;
  } cases[] = {
      {"https://github.com/a/b.git", "github.com"},
      {"https://user:pw@host.example:8443/p?q#f", "host.example:8443"},
      {"https://[::1]:8080/x", "[::1]:8080"},
      {"https://host", "host"},
      {"https://a@b@host/x", "host"},
      {"https://host:/x", "host:"},
      {"no scheme", std::nullopt},
      {"://host", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(URLHost(c.url), c.want);
  }
}

}  // namespace
}  // namespace orvctl::git
