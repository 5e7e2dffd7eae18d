/*
 * Checks the choice of a proxy in separate stages: the order of the sources, the matching of <url>
 * keys, the no_proxy list, and the reading of git's configuration. The first three work on values
 * built in the test, with no repository or network, so a new rule usually needs just another row
 * in a table. Only the last one runs git, to write settings that readProxyConfig then reads back.
 */
#include "orvctl/git/proxy.h"

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"

namespace orvctl::git {
namespace {

using testing::GitRepo;
using testing::ScriptedEnv;

// An https URL without user name or port, so keys are matched against port 443 and the https
// variables apply.
constexpr char kHttps[] = "https://git.corp.example/fw.git";

// Most rows set two sources to different proxies, so the port in the result shows which one was
// taken. The rows at the end cover the form of the result: default ports, a scheme in lower case,
// and a path that is dropped.
TEST(ChooseProxy, AsGitChoosesIt) {
  struct Case {
    std::string name;
    std::string url;
    ProxyConfig config;
    std::map<std::string, std::string> vars;
    // nullopt stands for a direct connection, not for an error; each row must succeed.
    std::optional<std::string> want;
  } cases[] = {
      {"nothing set", kHttps, {}, {}, std::nullopt},
      {"HTTPS_PROXY", kHttps, {}, {{"HTTPS_PROXY", "http://proxy:3128"}}, "http://proxy:3128"},
      {"the lower-case name wins",
       kHttps,
       {},
       {{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:2"}},
       "http://lower:2"},
      {"an empty lower-case name turns the proxy off",
       kHttps,
       {},
       {{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", ""}, {"ALL_PROXY", "http://all:3"}},
       std::nullopt},
      {"http remotes never read HTTP_PROXY",
       "http://git.corp.example/fw.git",
       {},
       {{"HTTP_PROXY", "http://upper:1"}, {"HTTPS_PROXY", "http://tls:2"}},
       std::nullopt},
      {"http remotes read http_proxy",
       "http://git.corp.example/fw.git",
       {},
       {{"http_proxy", "http://lower:1"}},
       "http://lower:1"},
      {"https remotes do not read http_proxy, but ALL_PROXY",
       kHttps,
       {},
       {{"http_proxy", "http://plain:1"}, {"ALL_PROXY", "http://all:2"}},
       "http://all:2"},
      {"all_proxy wins over ALL_PROXY",
       kHttps,
       {},
       {{"ALL_PROXY", "http://upper:1"}, {"all_proxy", "http://lower:2"}},
       "http://lower:2"},
      {"configuration wins over the environment",
       kHttps,
       {.http = "http://config:1"},
       {{"HTTPS_PROXY", "http://env:2"}},
       "http://config:1"},
      {"an empty http.proxy turns the proxy off",
       kHttps,
       {.http = ""},
       {{"HTTPS_PROXY", "http://env:2"}},
       std::nullopt},
      {"remote.<name>.proxy wins over http.proxy",
       kHttps,
       {.remote = "http://remote:1", .http = "http://http:2"},
       {},
       "http://remote:1"},
      {"NO_PROXY sends a configured proxy's host direct",
       kHttps,
       {.http = "http://config:1"},
       {{"NO_PROXY", ".corp.example"}},
       std::nullopt},
      {"no_proxy wins over NO_PROXY",
       kHttps,
       {},
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "corp.example"}, {"no_proxy", "other"}},
       "http://p:1"},
      {"ssh remotes never use a proxy",
       "ssh://git@git.corp.example/fw.git",
       {.http = "http://config:1"},
       {{"ALL_PROXY", "http://p:1"}},
       std::nullopt},
      {"scp-like remotes neither",
       "git@git.corp.example:fw.git",
       {.http = "http://c:1"},
       {},
       std::nullopt},
      {"a proxy without a scheme or port",
       kHttps,
       {},
       {{"HTTPS_PROXY", "proxy.corp"}},
       "http://proxy.corp:1080"},
      {"an https proxy without a port",
       kHttps,
       {.http = "HTTPS://proxy.corp/"},
       {},
       "https://proxy.corp:443"},
      {"user information and port stay, the path goes",
       kHttps,
       {.http = "http://me:pw@proxy.corp:8080/x"},
       {},
       "http://me:pw@proxy.corp:8080"},
      {"an IPv6 proxy", kHttps, {.http = "[::1]"}, {}, "http://[::1]:1080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Variables come from the row, so a row without any leaves the decision to its configuration.
    ScriptedEnv fake("/", c.vars);
    auto proxy = chooseProxy(fake.env, c.url, c.config);
    ASSERT_TRUE(proxy.has_value()) << proxy.error().message();
    EXPECT_EQ(*proxy, c.want);
  }
}

// Every row is tried against one target with the user "me", the default port 443 and the path
// "/team/fw.git".
TEST(ChooseProxy, URLSettingsMatchAsInGit) {
  struct Case {
    std::string name;
    std::vector<URLProxySetting> by_url;
    std::optional<std::string> want;
  } cases[] = {
      {"none matches: http.proxy", {{"https://other.example", "http://o:1"}}, "http://h:9"},
      {"the host with its default port",
       {{"https://git.corp.example:443", "http://a:1"}},
       "http://a:1"},
      {"another port does not match",
       {{"https://git.corp.example:8443", "http://a:1"}},
       "http://h:9"},
      {"another scheme does not match", {{"http://git.corp.example", "http://a:1"}}, "http://h:9"},
      {"a wildcard label", {{"https://*.corp.example", "http://a:1"}}, "http://a:1"},
      {"a wildcard stands for one label only", {{"https://*.example", "http://a:1"}}, "http://h:9"},
      {"a path prefix on a boundary",
       {{"https://git.corp.example/team", "http://a:1"}},
       "http://a:1"},
      {"a path prefix off a boundary",
       {{"https://git.corp.example/tea", "http://a:1"}},
       "http://h:9"},
      {"the exact host wins over a wildcard",
       {{"https://git.corp.example", "http://exact:1"}, {"https://*.corp.example", "http://w:2"}},
       "http://exact:1"},
      {"the longer path wins",
       {{"https://git.corp.example/team/", "http://long:1"},
        {"https://git.corp.example", "http://short:2"}},
       "http://long:1"},
      {"a matching user wins",
       {{"https://me@git.corp.example", "http://user:1"},
        {"https://git.corp.example", "http://any:2"}},
       "http://user:1"},
      {"another user does not match",
       {{"https://you@git.corp.example", "http://a:1"}},
       "http://h:9"},
      {"of equal ones the later wins",
       {{"https://git.corp.example", "http://first:1"},
        {"https://GIT.corp.example/", "http://second:2"}},
       "http://second:2"},
      {"an empty one turns the proxy off", {{"https://git.corp.example", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEnv fake("/");
    // The http.proxy fallback is set in all rows; without it, a key that fails to match could not
    // be told from one that turns the proxy off.
    ProxyConfig config{.by_url = c.by_url, .http = "http://h:9"};
    auto proxy = chooseProxy(fake.env, "https://me@git.corp.example/team/fw.git", config);
    ASSERT_TRUE(proxy.has_value()) << proxy.error().message();
    EXPECT_EQ(*proxy, c.want);
  }
}

// A scheme that cannot be used is an error and not a silent direct connection, which would go
// round the proxy the user asked for.
TEST(ChooseProxy, OtherSchemesFailWithoutTheirPassword) {
  for (std::string proxy : {"socks5://me:pw@proxy:1080", "socks5h://proxy"}) {
    SCOPED_TRACE(proxy);
    ScriptedEnv fake("/", {{"HTTPS_PROXY", proxy}});
    auto chosen = chooseProxy(fake.env, kHttps, {});
    ASSERT_FALSE(chosen.has_value());
    // The start of the message holds for both socks5 and socks5h, and shows that the scheme stays
    // visible.
    EXPECT_TRUE(chosen.error().message().starts_with("proxy socks5")) << chosen.error().message();
    EXPECT_TRUE(chosen.error().message().ends_with(
        " is not supported: only http:// and https:// proxies are"))
        << chosen.error().message();
    // The first proxy carries the password "pw", which must be gone from the message although the
    // URL is quoted in it.
    EXPECT_EQ(chosen.error().message().find("pw"), std::string::npos);
  }
}

TEST(NoProxyMatches, Entries) {
  struct Case {
    // The value as no_proxy would hold it, with commas, blanks and empty entries left in.
    std::string list;
    std::string host;
    bool want;
  } cases[] = {
      {"git.corp.example", "git.corp.example", true},
      {"GIT.corp.example.", "git.Corp.example", true},
      {"corp.example", "git.corp.example", true},
      {".corp.example", "git.corp.example", true},
      {".corp.example", "corp.example", true},
      {"orp.example", "git.corp.example", false},
      {"git.corp.example", "corp.example", false},
      {"other, corp.example", "git.corp.example", true},
      {"other corp.example", "git.corp.example", true},
      {"other,,", "git.corp.example", false},
      {"*", "anything", true},
      {"other,*", "anything", false},
      {"", "anything", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.0/8", "127.1.2.3", true},
      {"10.0.0.0/8", "127.1.2.3", false},
      {"127.0.0.1/33", "127.0.0.1", false},
      {"0.0.1", "127.0.0.1", false},
      {"::1", "[::1]", true},
      {"fd00::/8", "fd12::5", true},
      {"fd00::/8", "fe80::1", false},
      {"127.0.0.0/8", "::1", false},
      {"localhost", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    // Neither text is unique in the table, so a failure is labelled with both.
    SCOPED_TRACE(c.list + " / " + c.host);
    EXPECT_EQ(noProxyMatches(c.list, c.host), c.want);
  }
}

// The repository is opened once, before git writes the settings, so the second read has to pick up
// changes made after opening.
TEST(ReadProxyConfig, FromTheRepository) {
  GitRepo repo;
  ScriptedEnv fake(repo.root());
  auto opened = CheckIfDirectoryIsGitRepository(fake.env, repo.root());
  ASSERT_TRUE(opened.has_value());
  auto none = readProxyConfig(*opened, "origin");
  ASSERT_TRUE(none.has_value()) << none.error().message();
  // Missing keys are read as nullopt and are not an error.
  EXPECT_EQ(none->remote, std::nullopt);
  EXPECT_EQ(none->http, std::nullopt);

  // Set to nothing on purpose: this must come back as an empty string, which chooseProxy takes as
  // "no proxy", and not as nullopt, which would let it go on to http.proxy.
  repo.Git({"config", "remote.origin.proxy", ""});
  repo.Git({"config", "http.proxy", "http://h:1"});
  repo.Git({"config", "http.https://A.example/x.proxy", "http://a:2"});
  repo.Git({"config", "http.https://b.example.proxy", "http://b:3"});
  // A setting under the same <url> but with another name, which must not end up among the proxies.
  repo.Git({"config", "http.https://b.example.sslVerify", "false"});
  auto set = readProxyConfig(*opened, "origin");
  ASSERT_TRUE(set.has_value()) << set.error().message();
  EXPECT_EQ(set->remote, "");
  EXPECT_EQ(set->http, "http://h:1");
  // Two entries: neither plain http.proxy nor the sslVerify setting counts as an http.<url>.proxy.
  ASSERT_EQ(set->by_url.size(), 2u);
  // The <url> keeps its capital letter, since git treats this part of a key as case-sensitive;
  // lower case comes only with the matching in chooseProxy.
  EXPECT_EQ(set->by_url[0].url, "https://A.example/x");
  EXPECT_EQ(set->by_url[0].value, "http://a:2");
  // Both settings are of the same level, so they stay in the order in which they were written.
  EXPECT_EQ(set->by_url[1].url, "https://b.example");
}

}  // namespace
}  // namespace orvctl::git
