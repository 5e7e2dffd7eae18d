#include "orvctl/git/fetch.h"

#include <string>

#include "orvctl/base/strings.h"
#include "orvctl/git/credentials.h"
#include "orvctl/git/libgit2.h"

namespace orvctl::git {

namespace {

struct CredentialState {
  const HTTPSCredentials* credentials = nullptr;
  int offered = 0;
};

int offerCredentials(git_credential** out, const char*, const char*, unsigned int allowed_types,
                     void* payload) {
  auto* state = static_cast<CredentialState*>(payload);
  if ((allowed_types & GIT_CREDENTIAL_USERPASS_PLAINTEXT) == 0) return GIT_PASSTHROUGH;
  // libgit2 asks again after every refusal; offering the same pair again would only repeat the
  // round trip until its replay limit.
  if (state->offered++ > 0) {
    git_error_set_str(GIT_ERROR_NET, "authentication failed: the remote refused the credentials");
    return GIT_EAUTH;
  }
  return git_credential_userpass_plaintext_new(out, state->credentials->username.c_str(),
                                               state->credentials->secret.c_str());
}

// One fetch from "origin" at `url`, with `credentials` when given.
Status fetchOrigin(const Repository& repo, const std::string& url,
                   const HTTPSCredentials* credentials) {
  git_remote* raw_remote = nullptr;
  int code = git_remote_lookup(&raw_remote, repo.get(), "origin");
  if (code < 0) return Fail(LastGitError(code));
  RemotePtr remote(raw_remote);
  // libgit2 would fetch from the last of several configured URLs; the first one is wanted.
  code = git_remote_set_instance_url(remote.get(), url.c_str());
  if (code < 0) return Fail(LastGitError(code));
  git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
  CredentialState state{credentials, 0};
  if (credentials != nullptr) {
    options.callbacks.credentials = offerCredentials;
    options.callbacks.payload = &state;
  }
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
  auto first = fetchOrigin(repo, url, nullptr);
  if (first) return Ok();
  if (!url.starts_with("https://") || url.size() <= std::string_view("https://").size()) {
    return first;
  }
  auto credentials = deriveHTTPSAuth(env, url);
  return fetchOrigin(repo, url, credentials ? &*credentials : nullptr);
}

}  // namespace orvctl::git
