#pragma once

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/git/repository.h"

namespace orvctl::git {

// Fetches from "origin" with its fetch rules, first without credentials and, when an https
// remote refuses that, once more with the credentials of deriveHTTPSAuth. An ssh remote gets the
// keys of the ssh agent that SSH_AUTH_SOCK names, and is known by its host key in
// ~/.ssh/known_hosts. An https remote is reached through the proxy that chooseProxy picks
// (libgit2 connects to an http remote directly, whatever proxy it is given). The certificate
// authorities named by SSL_CERT_FILE and SSL_CERT_DIR, when set, replace libgit2's default ones
// for the rest of the process. Fails with "failed to get remote: <cause>", "no remote URLs
// configured", chooseProxy's error, libgit2's fetch error, or, when a file or directory of those
// variables cannot be loaded, with "failed to load the certificate authorities of SSL_CERT_FILE
// or SSL_CERT_DIR: <cause>".
Status tryFetchFromRemote(const base::Env& env, const Repository& repo);

}  // namespace orvctl::git
