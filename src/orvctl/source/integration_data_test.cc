/*
 * Checks the path from source text to encoded reference for the three providers, the errors along
 * it, and the fallback to a git remote. The table tests go through one helper that feeds scripted
 * input to parseIntegrationURL and flattens the result into plain strings. The last test builds a
 * real git repository, since the fallback reads the remote from a working copy.
 */
#include "orvctl/source/integration_data.h"

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"

namespace orvctl::source {
namespace {

using testing::ScriptedEnv;

// One outcome of parseIntegrationURL as text. On failure only `error` and `out` are filled; on
// success `error` stays empty, which the success table relies on.
struct Built {
  std::string canonical;
  std::string provider;
  std::string json;
  std::string error;
  std::string out;
};

// `input` stands for what the user types. The default of no input is enough for sources that
// settle the provider by themselves.
Built build(std::string_view text, const IntegrationSettings& settings, std::string input = "") {
  ScriptedEnv fake("/nonexistent", {}, std::move(input));
  auto data = parseIntegrationURL(fake.env, text, settings);
  Built b;
  // Taken before the error check, so that the printed text is kept for failed calls too.
  b.out = fake.out.str();
  if (!data) {
    b.error = data.error().message();
    return b;
  }
  b.canonical = data->canonical_source;
  // The lines below read only the first entry, so this check is what shows that no second provider
  // slipped in.
  EXPECT_EQ(data->references.size(), 1u);
  b.provider = data->references.begin()->first;
  b.json = api::DumpJson(data->references.begin()->second);
  return b;
}

// Repeats the prompt exactly. A change to the prompt's wording or line breaks must be made here as
// well.
constexpr char kQuestion[] =
    "Select source type:\n1. GitLab\n2. Gerrit\nEnter your choice (1 or 2): ";

// Each row pins the settings a provider ignores as well as those it uses: the GitHub row sets http
// and port, and neither reaches its JSON. "GitHub-host" shows that the prefix test is
// case-sensitive, since it asks and takes answer 1 as GitLab. The answers " 2 " and "2" without a
// newline are both accepted. Gerrit with auth ":" yields only host and project, because empty
// members are omitted.
TEST(ParseIntegrationURL, ProvidersAndReferences) {
  struct Case {
    const char* text;
    IntegrationSettings settings;
    const char* input;
    const char* canonical;
    const char* provider;
    const char* json;
    const char* out;
  } cases[] = {
      {"https://github.com/Owner/Repo.git",
       {.github_installation_id = 42, .http = true, .port = 1},
       "",
       "github:Owner/Repo",
       "github",
       R"({"organization":"Owner","repository":"Repo","installation":42})",
       ""},
      {"github:owner/repo/extra",
       {},
       "",
       "github:owner/repo/extra",
       "github",
       R"({"organization":"owner","repository":"repo/extra","installation":0})",
       ""},
      {"github:/repo",
       {},
       "",
       "github:/repo",
       "github",
       R"({"organization":"","repository":"repo","installation":0})",
       ""},
      {"http://gitlab-host:8080/group/sub/project",
       {.gitlab_token = "tok", .http = true, .port = 8080},
       "",
       "gitlab-host:group/sub/project",
       "gitlab",
       R"({"instance":"gitlab-host","organization":"group","repository":"sub/project","project_id":0,"token":"tok","http":true,"port":8080})",
       ""},
      {"GitHub-host:owner/repo",
       {.gitlab_token = "t"},
       "1\n",
       "GitHub-host:owner/repo",
       "gitlab",
       R"({"instance":"GitHub-host","organization":"owner","repository":"repo","project_id":0,"token":"t"})",
       kQuestion},
      {"ssh://me@gerrit-host:29418/platform/firmware",
       {.gerrit_auth = "me:pa:ss", .port = 29418},
       " 2 \n",
       "gerrit-host:platform/firmware",
       "gerrit",
       R"({"host":"gerrit-host","project":"platform/firmware","username":"me","password":"pa:ss","port":29418})",
       kQuestion},
      {"gerrit-host:project",
       {.gerrit_auth = ":"},
       "2",
       "gerrit-host:project",
       "gerrit",
       R"({"host":"gerrit-host","project":"project"})",
       kQuestion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto b = build(c.text, c.settings, c.input);
    EXPECT_EQ(b.error, "");
    EXPECT_EQ(b.canonical, c.canonical);
    EXPECT_EQ(b.provider, c.provider);
    // Compared as text, so the order of the members and the omission of empty ones are part of
    // what is tested.
    EXPECT_EQ(b.json, c.json);
    EXPECT_EQ(b.out, c.out);
  }
}

// Some rows fix the order of the checks. "gitlab-host:project" lacks both a token and a slash: the
// first row gets the token error, and the second, with a token, gets the format error. "host" has
// no repository and fails in the split, before any question could read input. An empty line and
// the end of input give different read errors.
TEST(ParseIntegrationURL, Failures) {
  struct Case {
    const char* text;
    IntegrationSettings settings;
    const char* input;
    const char* error;
  } cases[] = {
      {"gitlab-host:project",
       {},
       "",
       "an access token is required for gitlab, you can provide it with -a ACCESS_TOKEN\ngo to "
       "\"https://docs.orvane.io/usage/1_initial_setup/index.html#integration-sources\" for more "
       "information"},
      {"gitlab-host:project",
       {.gitlab_token = "t"},
       "",
       "invalid format gitlab-host:project, example-format: gitlab.com:namespace/project"},
      {"github:repo",
       {},
       "",
       "invalid format github.com:repo, example-format: github.com:owner/repository"},
      {"host:project", {}, "3\n", "invalid choice: 3. Please enter 1 or 2"},
      {"host:project", {}, "\n", "failed to read user input: unexpected newline"},
      {"host:project", {}, "", "failed to read user input: EOF"},
      {"host: ", {}, "2\n", "invalid format, project name cannot be empty"},
      {"host:p",
       {.gerrit_auth = "nocolon"},
       "2\n",
       "invalid auth format, expected username:password"},
      {"host", {}, "", "invalid format host, example-format: github.com:owner/repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(build(c.text, c.settings, c.input).error, c.error);
  }
}

TEST(GetIntegrationData, RemoteURLWhenNoSourceIsGiven) {
  testing::GitRepo repo;
  repo.Git({"remote", "add", "upstream", "git@github.com:acme/fw.git"});
  // HOME points into the fixture, so the git settings of the user running the test are not picked
  // up from there.
  ScriptedEnv fake(repo.root(), {{"HOME", repo.home().string()}});
  auto data = GetIntegrationData(fake.env, "", "upstream", {});
  ASSERT_TRUE(data.has_value()) << data.error().message();
  EXPECT_EQ(data->canonical_source, "github:acme/fw");
  auto missing = GetIntegrationData(fake.env, "", "nothere", {});
  ASSERT_FALSE(missing.has_value());
  // A find from the end limited to position 0 matches only at the start, so this tests the prefix
  // and leaves the rest of the message open.
  EXPECT_EQ(missing.error().message().rfind("failed to get remote nothere: ", 0), 0u)
      << missing.error().message();
}

}  // namespace
}  // namespace orvctl::source
