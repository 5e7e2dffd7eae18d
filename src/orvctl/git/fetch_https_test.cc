// Fetches over HTTPS with basic authentication, against git's own smart-HTTP backend behind a
// local TLS server whose certificate authority this test creates and trusts.
#include <git2.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "orvctl/base/strings.h"
#include "orvctl/git/fetch.h"
#include "orvctl/git/pushed.h"
#include "tests/support/git_fixture.h"
#include "tests/support/run_orvctl.h"
#include "tests/support/test_authority.h"

namespace orvctl::git {
namespace {

namespace fs = std::filesystem;
using testing::GitRepo;
using testing::RunProgram;
using testing::ScriptedEnv;

std::string base64(std::string_view in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// git-http-backend behind an HTTPS server on 127.0.0.1, serving the repositories below `root`.
// With a user name it demands exactly that user and password, as a forge does for a private
// repository.
class SmartHttpsServer {
 public:
  SmartHttpsServer(const fs::path& root, const testing::TlsFiles& tls, const std::string& user,
                   const std::string& password)
      : server_(tls.cert.c_str(), tls.key.c_str()) {
    std::string expected = user.empty() ? "" : "Basic " + base64(user + ":" + password);
    server_.set_keep_alive_max_count(1);
    auto handle = [this, root, expected](const httplib::Request& req, httplib::Response& res) {
      std::string authorization = req.get_header_value("Authorization");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        authorizations_.push_back(authorization);
      }
      if (!expected.empty() && authorization != expected) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"git\"");
        return;
      }
      std::string target = req.target;
      size_t question = target.find('?');
      testing::RunOptions options;
      options.env = {
          {"GIT_PROJECT_ROOT", root.string()},
          {"GIT_HTTP_EXPORT_ALL", "1"},
          {"GIT_CONFIG_NOSYSTEM", "1"},
          {"HOME", root.string()},
          {"REQUEST_METHOD", req.method},
          {"PATH_INFO", target.substr(0, question)},
          {"QUERY_STRING", question == std::string::npos ? "" : target.substr(question + 1)},
          {"CONTENT_TYPE", req.get_header_value("Content-Type")},
          {"CONTENT_LENGTH", std::to_string(req.body.size())},
          {"GIT_PROTOCOL", req.get_header_value("Git-Protocol")},
          {"REMOTE_ADDR", "127.0.0.1"},
      };
      options.stdin_data = req.body;
      auto cgi = RunProgram("/usr/lib/git-core/git-http-backend", {}, options);
      // A CGI answer: header lines, an empty line, the body.
      size_t end = cgi.out.find("\r\n\r\n");
      size_t skip = 4;
      if (end == std::string::npos) {
        end = cgi.out.find("\n\n");
        skip = 2;
      }
      if (end == std::string::npos) {
        res.status = 500;
        return;
      }
      std::string content_type = "text/plain";
      for (const auto& line : base::Split(cgi.out.substr(0, end), '\n')) {
        std::string_view text = base::TrimSpace(line);
        size_t colon = text.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = base::ToLower(text.substr(0, colon));
        std::string value(base::TrimSpace(text.substr(colon + 1)));
        if (name == "status") {
          res.status = std::stoi(value);
        } else if (name == "content-type") {
          content_type = value;
        } else {
          res.set_header(std::string(text.substr(0, colon)), value);
        }
      }
      res.set_content(cgi.out.substr(end + skip), content_type);
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~SmartHttpsServer() {
    server_.stop();
    thread_.join();
  }

  // "https://localhost:<port>/<path>": the certificate names localhost.
  std::string url(std::string_view path) const {
    return "https://localhost:" + std::to_string(port_) + "/" + std::string(path);
  }

  // The Authorization header of every request, in order ("" for none).
  std::vector<std::string> authorizations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return authorizations_;
  }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> authorizations_;
};

class FetchOverHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    git_libgit2_init();
    // Trust only the test's authority, for this test binary's whole run.
    ASSERT_EQ(
        git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, authority_.ca_file().c_str(), nullptr), 0);
    hash_ = repo_.Commit("first");
    repo_.Push();
  }

  void TearDown() override { git_libgit2_shutdown(); }

  testing::TestAuthority authority_;
  GitRepo repo_;
  std::string hash_;
};

TEST_F(FetchOverHttps, TokenFromTheEnvironment) {
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "token", "s3cret");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  ScriptedEnv fake(repo_.root(), {{"GIT_TOKEN", "s3cret"}});
  auto pushed = isCommitPushedToRemote(fake.env, repo_.root(), hash_);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_TRUE(*pushed);
  EXPECT_EQ(fake.out.str(), "");
  auto seen = server.authorizations();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), "") << "the first fetch goes without credentials";
  EXPECT_EQ(seen.back(), "Basic " + base64("token:s3cret"));
}

TEST_F(FetchOverHttps, PromptedCredentials) {
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "alice", "pw");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  ScriptedEnv fake(repo_.root(), {}, "alice\n pw \n");
  auto opened = CheckIfDirectoryIsGitRepository(fake.env, repo_.root());
  ASSERT_TRUE(opened.has_value());
  auto fetched = tryFetchFromRemote(fake.env, *opened);
  EXPECT_TRUE(fetched.has_value()) << fetched.error().message();
  std::string url = server.url("origin.git");
  EXPECT_EQ(fake.out.str(),
            "Enter username for " + url + ": Enter token/password for " + url + ": ");
}

TEST_F(FetchOverHttps, RefusedCredentialsAreTriedOnce) {
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "token", "right");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  ScriptedEnv fake(repo_.root(), {{"GIT_TOKEN", "wrong"}});
  auto pushed = isCommitPushedToRemote(fake.env, repo_.root(), hash_);
  ASSERT_FALSE(pushed.has_value());
  EXPECT_TRUE(pushed.error().message().starts_with("failed to fetch from remote: "))
      << pushed.error().message();
  EXPECT_EQ(pushed.error().message().find("wrong"), std::string::npos);
  auto seen = server.authorizations();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Basic " + base64("token:wrong")), 1);
}

TEST_F(FetchOverHttps, PublicRepositoryNeedsNoCredentials) {
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "", "");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});
  ScriptedEnv fake(repo_.root(), {}, "never\nread\n");
  auto pushed = isCommitPushedToRemote(fake.env, repo_.root(), hash_);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_TRUE(*pushed);
  EXPECT_EQ(fake.out.str(), "");
}

TEST_F(FetchOverHttps, AuthoritiesFromTheEnvironmentReplaceTheDefault) {
  // libgit2 trusts another authority only, so the server is trusted through the environment
  // or not at all.
  testing::TestAuthority other;
  ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, other.ca_file().c_str(), nullptr), 0);
  SmartHttpsServer server(repo_.tmp().path(), authority_.server(), "", "");
  repo_.Git({"remote", "set-url", "origin", server.url("origin.git")});

  ScriptedEnv untrusted(repo_.root(), {});
  auto refused = isCommitPushedToRemote(untrusted.env, repo_.root(), hash_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message().starts_with("failed to fetch from remote: "))
      << refused.error().message();

  ScriptedEnv trusting(repo_.root(), {{"SSL_CERT_FILE", authority_.ca_file()}});
  auto pushed = isCommitPushedToRemote(trusting.env, repo_.root(), hash_);
  ASSERT_TRUE(pushed.has_value()) << pushed.error().message();
  EXPECT_TRUE(*pushed);

  ScriptedEnv missing(repo_.root(), {{"SSL_CERT_FILE", "/nonexistent/ca.pem"}});
  auto unloadable = isCommitPushedToRemote(missing.env, repo_.root(), hash_);
  ASSERT_FALSE(unloadable.has_value());
  EXPECT_TRUE(unloadable.error().message().starts_with(
      "failed to fetch from remote: failed to load the certificate authorities of SSL_CERT_FILE "
      "or SSL_CERT_DIR: "))
      << unloadable.error().message();
}

}  // namespace
}  // namespace orvctl::git
