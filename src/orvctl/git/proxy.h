#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/git/repository.h"

// The proxy of a fetch over http(s), chosen as the git command chooses it, so that libgit2's
// releases (which differ in what they read) all take the same one.
namespace orvctl::git {

// One "http.<url>.proxy" setting of git's configuration.
struct URLProxySetting {
  std::string url;    // the <url> of the key
  std::string value;  // the proxy it names; empty turns proxies off
};

// The proxy settings of git's configuration for fetching from one remote.
struct ProxyConfig {
  std::optional<std::string> remote;    // remote.<name>.proxy
  std::vector<URLProxySetting> by_url;  // every http.<url>.proxy, lowest precedence first
  std::optional<std::string> http;      // http.proxy
};

// Reads the proxy settings that apply to the remote `remote` from the repository's
// configuration (all levels). Fails with libgit2's message when the configuration cannot be read.
Result<ProxyConfig> readProxyConfig(const Repository& repo, std::string_view remote);

// The proxy to fetch `url` through, as "http(s)://[user information@]host:port", or nullopt for
// a direct connection. Only http and https URLs use a proxy. The first of these that is set
// decides: remote.<name>.proxy, the http.<url>.proxy whose <url> matches `url` best,
// http.proxy, then https_proxy or HTTPS_PROXY (for https URLs) or http_proxy (for http URLs;
// the upper-case name is never read for them), then all_proxy or ALL_PROXY; a lower-case name
// wins over its upper-case one. An empty value means no proxy, and the hosts that no_proxy (or
// else NO_PROXY) names are reached directly. A proxy without a scheme is an http one; one
// without a port listens on 1080 (http) or 443 (https). Fails for another proxy scheme with
// "proxy <url> is not supported: only http:// and https:// proxies are", the URL shown
// without its user information.
Result<std::optional<std::string>> chooseProxy(const base::Env& env, std::string_view url,
                                               const ProxyConfig& config);

// Whether the no_proxy list `no_proxy` (host names, domains with or without a leading dot, IP
// addresses and CIDR ranges, separated by commas or blanks; "*" alone names every host)
// names `host` (a host name or an IP address, IPv6 in brackets or not).
bool noProxyMatches(std::string_view no_proxy, std::string_view host);

}  // namespace orvctl::git
