#include "orvctl/git/fetch.h"

#include <optional>
#include <string>

#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"
#include "orvctl/git/credentials.h"
#include "orvctl/git/libgit2.h"
#include "orvctl/git/proxy.h"

namespace orvctl::git {

namespace {

struct CredentialState {
  const base::Env* env = nullptr;
  // For the user name and password step of an https remote; null otherwise.
  const HTTPSCredentials* credentials = nullptr;
  // The remote's host and the host of the latest TLS connection, both in lower case.
  std::string remote_host;
  std::string connected_host;
  int offered = 0;
  bool agent_offered = false;
};

int noteConnectedHost(git_cert*, int, const char* host, void* payload) {
  static_cast<CredentialState*>(payload)->connected_host =
      base::ToLower(host == nullptr ? "" : host);
  // libgit2's own verdict on the certificate stands.
  return GIT_PASSTHROUGH;
}

// The user name of an ssh login that the URL does not name: the account's, as ssh takes it.
std::string sshUser(const base::Env& env, const char* username_from_url) {
  if (username_from_url != nullptr && username_from_url[0] != '\0') return username_from_url;
  if (env.account_name) {
    if (auto name = env.account_name()) return *name;
  }
  return env.Getenv("USER");
}

int offerCredentials(git_credential** out, const char*, const char* username_from_url,
                     unsigned int allowed_types, void* payload) {
  auto* state = static_cast<CredentialState*>(payload);
  if ((allowed_types & GIT_CREDENTIAL_SSH_KEY) != 0) {
    // The agent is asked for all of its keys at once; libgit2 asks again after a refusal.
    if (state->agent_offered) {
      git_error_set_str(GIT_ERROR_SSH,
                        "authentication failed: the remote accepted none of the ssh agent's keys");
      return GIT_EAUTH;
    }
    state->agent_offered = true;
    if (state->env->Getenv("SSH_AUTH_SOCK").empty()) {
      git_error_set_str(GIT_ERROR_SSH,
                        "no ssh agent to authenticate with: SSH_AUTH_SOCK is not set");
      return GIT_EAUTH;
    }
    return git_credential_ssh_key_from_agent(out, sshUser(*state->env, username_from_url).c_str());
  }
  if ((allowed_types & GIT_CREDENTIAL_USERNAME) != 0) {
    return git_credential_username_new(out, sshUser(*state->env, username_from_url).c_str());
  }
  if ((allowed_types & GIT_CREDENTIAL_USERPASS_PLAINTEXT) == 0 || state->credentials == nullptr) {
    return GIT_PASSTHROUGH;
  }
  // libgit2 asks on behalf of the remote's URL even when a redirect has led it to another host:
  // the connection tells where the credentials would go.
  if (state->connected_host != state->remote_host) {
    std::string refused = fmt::format(
        "the remote redirected to {}: its credentials are sent to {} only",
        base::ShowControls(state->connected_host), base::ShowControls(state->remote_host));
    git_error_set_str(GIT_ERROR_NET, refused.c_str());
    return GIT_EAUTH;
  }
  // libgit2 asks again after every refusal; offering the same pair again would only repeat the
  // round trip until its replay limit.
  if (state->offered++ > 0) {
    git_error_set_str(GIT_ERROR_NET, "authentication failed: the remote refused the credentials");
    return GIT_EAUTH;
  }
  return git_credential_userpass_plaintext_new(out, state->credentials->username.c_str(),
                                               state->credentials->secret.c_str());
}

// One fetch from "origin" at `url` through `proxy` (directly when nullopt), with `credentials`
// for an https remote when given and the ssh agent's keys for an ssh one.
Status fetchOrigin(const base::Env& env, const Repository& repo, const std::string& url,
                   const std::optional<std::string>& proxy, const HTTPSCredentials* credentials) {
  git_remote* raw_remote = nullptr;
  int code = git_remote_lookup(&raw_remote, repo.get(), "origin");
  if (code < 0) return Fail(LastGitError(code));
  RemotePtr remote(raw_remote);
  // libgit2 would fetch from the last of several configured URLs; the first one is wanted.
  code = git_remote_set_instance_url(remote.get(), url.c_str());
  if (code < 0) return Fail(LastGitError(code));
  git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
  CredentialState state{&env, credentials};
  state.remote_host = base::ToLower(base::SplitHostPort(base::SplitURL(url).host).host);
  options.callbacks.credentials = offerCredentials;
  options.callbacks.certificate_check = noteConnectedHost;
  options.callbacks.payload = &state;
  // The proxy is chosen here: what GIT_PROXY_AUTO reads differs between libgit2's releases.
  // No callback answers a proxy's request for credentials, so none of ours ever reach one.
  options.proxy_opts.type = proxy ? GIT_PROXY_SPECIFIED : GIT_PROXY_NONE;
  if (proxy) options.proxy_opts.url = proxy->c_str();
  code = git_remote_fetch(remote.get(), nullptr, &options, nullptr);
  if (code < 0) return Fail(LastGitError(code));
  return Ok();
}

// Trusts the certificate authorities that SSL_CERT_FILE and SSL_CERT_DIR name, in place of
// libgit2's default ones, when either is set.
Status useTrustSettings(const base::Env& env) {
  std::string file = env.Getenv("SSL_CERT_FILE");
  std::string dir = env.Getenv("SSL_CERT_DIR");
  if (file.empty() && dir.empty()) return Ok();
  int code = git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, file.empty() ? nullptr : file.c_str(),
                              dir.empty() ? nullptr : dir.c_str());
  if (code < 0) {
    return FailWrap("failed to load the certificate authorities of SSL_CERT_FILE or SSL_CERT_DIR",
                    LastGitError(code));
  }
  return Ok();
}

}  // namespace

Status tryFetchFromRemote(const base::Env& env, const Repository& repo) {
  if (auto trusted = useTrustSettings(env); !trusted) return trusted;
  auto urls = RemoteURLs(repo, "origin");
  if (!urls) return FailWrap("failed to get remote", urls.error());
  if (urls->empty()) return Fail("no remote URLs configured");
  const std::string& url = urls->front();
  // libgit2 connects to an http remote directly whatever proxy it is given, only writing its
  // requests in the form meant for a proxy: only an https remote gets one.
  std::optional<std::string> proxy;
  if (base::ToLower(base::SplitURL(url).scheme) == "https") {
    auto proxy_config = readProxyConfig(repo, "origin");
    if (!proxy_config) return Fail(proxy_config.error());
    auto chosen = chooseProxy(env, url, *proxy_config);
    if (!chosen) return Fail(chosen.error());
    proxy = *chosen;
  }
  auto first = fetchOrigin(env, repo, url, proxy, nullptr);
  if (first) return Ok();
  if (!url.starts_with("https://") || url.size() <= std::string_view("https://").size()) {
    return first;
  }
  auto credentials = deriveHTTPSAuth(env, url);
  return fetchOrigin(env, repo, url, proxy, credentials ? &*credentials : nullptr);
}

}  // namespace orvctl::git
