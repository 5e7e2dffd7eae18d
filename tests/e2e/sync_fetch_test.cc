// The fetch of `orvctl sync`'s pushed check where labs are: an https origin behind a proxy, and an
// ssh origin with the keys of an ssh agent.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "orvctl/base/base64.h"
#include "tests/e2e/logged_in_repo.h"
#include "tests/support/connect_proxy.h"
#include "tests/support/smart_https_server.h"
#include "tests/support/ssh_server.h"
#include "tests/support/test_authority.h"

namespace orvctl::testing {
namespace {

constexpr char kId[] = "01ARZ3NDEKTSV4RRFFQ69G5FA1";
constexpr char kSyncPath[] = "/v0/synchronization/01ARZ3NDEKTSV4RRFFQ69G5FA1";
constexpr char kSent[] = "Synchronization request sent.\n";
constexpr char kFetchFailed[] =
    "failed to check if remote is up-to-date: failed to fetch from remote: ";

// A pushed workspace whose project the service knows through the remote "upstream"; "origin" is
// what the pushed check fetches, and each test points it elsewhere.
class SyncFetch : public LoggedInRepo {
 protected:
  SyncFetch() {
    repo_.Write(".orvane/workflows/wf/workflow.yaml", "name: wf\n");
    repo_.Commit("workspace");
    repo_.Push();
    repo_.Git({"remote", "add", "upstream", "git@github.com:acme/fw.git"});
    fake_.On(
        "GET", "/v0/acme/projects",
        JsonReply(200, ProjectsAnswer({ProjectJson(kId, "github", "https://github.com/acme/fw")})));
    fake_.On("POST", kSyncPath, JsonReply(200, ""));
  }

  // Runs `orvctl sync -r upstream`, confirming, with `vars` and HOME as its whole environment.
  RunResult sync(std::map<std::string, std::string> vars) const {
    vars["HOME"] = repo_.home().string();
    auto r = RunOrvctl({"sync", "-r", "upstream"},
                       {.cwd = repo_.root(), .env = vars, .stdin_data = "y\n"});
    r.out = StripBanner(r.out);
    return r;
  }

  size_t uploads() const {
    size_t count = 0;
    for (const auto& r : fake_.requests()) count += r.path == kSyncPath ? 1 : 0;
    return count;
  }
};

TEST_F(SyncFetch, ThroughTheProxyThatGitWouldTake) {
  TestAuthority authority;
  SmartHttpsServer server(repo_.tmp().path(), authority.server(), "token", "s3cret");
  ConnectProxy proxy(server.port());
  // Nothing listens at the origin's port: only the proxy, which leads every tunnel to the
  // server, reaches it.
  const std::string hidden = "localhost:" + std::to_string(FreePort());
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(FreePort());
  repo_.Git({"remote", "set-url", "origin", "https://" + hidden + "/origin.git"});
  const std::map<std::string, std::string> trust = {{"SSL_CERT_FILE", authority.ca_file()},
                                                    {"GIT_TOKEN", "s3cret"}};
  struct Case {
    std::string name;
    std::map<std::string, std::string> config;
    std::map<std::string, std::string> vars;
  } cases[] = {
      {"HTTPS_PROXY", {}, {{"HTTPS_PROXY", proxy.url()}}},
      {"https_proxy without a scheme",
       {},
       {{"https_proxy", proxy.url().substr(7)}, {"HTTPS_PROXY", dead_proxy}}},
      {"http.proxy", {{"http.proxy", proxy.url()}}, {{"HTTPS_PROXY", dead_proxy}}},
      {"remote.origin.proxy",
       {{"remote.origin.proxy", proxy.url()}, {"http.proxy", dead_proxy}},
       {}},
  };
  size_t tunnels = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [key, value] : c.config) repo_.Git({"config", key, value});
    auto vars = trust;
    vars.insert(c.vars.begin(), c.vars.end());
    auto r = sync(vars);
    for (const auto& [key, value] : c.config) repo_.Git({"config", "--unset", key});
    EXPECT_TRUE(r.out.ends_with(kSent)) << r.out;
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
    auto heads = proxy.heads();
    EXPECT_GT(heads.size(), tunnels);
    tunnels = heads.size();
  }
  EXPECT_EQ(uploads(), std::size(cases));
  // The token went through the tunnels only, inside TLS: the proxy saw it nowhere.
  for (const auto& head : proxy.heads()) {
    EXPECT_TRUE(head.starts_with("CONNECT " + hidden + " HTTP/1.1\r\n")) << head;
  }
  EXPECT_EQ(proxy.received().find("s3cret"), std::string::npos);
  EXPECT_EQ(proxy.received().find(base::EncodeBase64("token:s3cret")), std::string::npos);
  EXPECT_EQ(server.authorizations().back(), "Basic " + base::EncodeBase64("token:s3cret"));

  // A host that NO_PROXY names is reached directly.
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  auto vars = trust;
  vars.insert({{"HTTPS_PROXY", proxy.url()}, {"NO_PROXY", "example.com,localhost"}});
  auto direct = sync(vars);
  EXPECT_TRUE(direct.out.ends_with(kSent)) << direct.out;
  EXPECT_EQ(proxy.heads().size(), tunnels);
  // A proxy that fetch cannot use is named in the failure, without its password.
  vars["HTTPS_PROXY"] = "socks5://me:pw1234@127.0.0.1:1080";
  vars.erase("NO_PROXY");
  auto socks = sync(vars);
  EXPECT_TRUE(socks.out.ends_with(
      std::string(kFetchFailed) +
      "proxy socks5://me:xxxxx@127.0.0.1:1080 is not supported: only http:// and https:// proxies are\n"))
      << socks.out;
  EXPECT_EQ(uploads(), std::size(cases) + 1);
}

TEST_F(SyncFetch, OverSshWithTheAgentsKeys) {
  SshServer server;
  SshAgent agent;
  agent.Add(server.client_key());
  SshAgent stranger;
  MakeSshKey(repo_.tmp().path() / "other_key");
  stranger.Add(repo_.tmp().path() / "other_key");
  repo_.tmp().Write("home/.ssh/known_hosts", server.KnownHostsLine());
  const std::string at = "127.0.0.1:" + std::to_string(server.port()) + repo_.origin().string();

  for (const std::string& url : {"ssh://" + server.user() + "@" + at, "ssh://" + at}) {
    SCOPED_TRACE(url);
    repo_.Git({"remote", "set-url", "origin", url});
    auto r = sync({{"SSH_AUTH_SOCK", agent.socket()}});
    EXPECT_TRUE(r.out.ends_with(kSent)) << r.out << server.Log();
  }
  EXPECT_EQ(uploads(), 2u);

  struct Case {
    std::string name;
    std::map<std::string, std::string> vars;
    std::string known_hosts;
    std::string cause;
  } failures[] = {
      {"no agent",
       {},
       server.KnownHostsLine(),
       "no ssh agent to authenticate with: SSH_AUTH_SOCK is not set"},
      {"an agent without the key",
       {{"SSH_AUTH_SOCK", stranger.socket()}},
       server.KnownHostsLine(),
       "authentication failed: the remote accepted none of the ssh agent's keys"},
      {"an unknown host key",
       {{"SSH_AUTH_SOCK", agent.socket()}},
       "",
       "invalid or unknown remote ssh hostkey"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    repo_.tmp().Write("home/.ssh/known_hosts", c.known_hosts);
    auto r = sync(c.vars);
    EXPECT_EQ(r.exit_code, 1);
    auto failed = r.out.find(kFetchFailed);
    ASSERT_NE(failed, std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(c.cause + "\n")) << r.out;
  }
  EXPECT_EQ(uploads(), 2u);
}

}  // namespace
}  // namespace orvctl::testing
