/*
 * Decides whether a fetch goes through a proxy and through which one. readProxyConfig collects the
 * settings of git's configuration, and chooseProxy weighs them against the environment and the URL
 * to fetch. In both places "set but empty" differs from "not set": the first ends the search with
 * a direct connection, the second passes it on to the next source, which is why the values travel
 * as optionals. Both the target and the <url> of a key go through parseMatchURL, so they are
 * compared in one normal form.
 */
#include "orvctl/git/proxy.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <arpa/inet.h>
#include <fmt/core.h>

#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"
#include "orvctl/git/libgit2.h"

namespace orvctl::git {

namespace {

// Any scheme but https gets 80. That does no harm to matching, since matchURL compares the schemes
// as well and chooseProxy turns away targets that are neither http nor https.
std::string defaultPort(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

// A URL as git compares it with the <url> of an "http.<url>.*" key.
struct MatchURL {
  std::string scheme;
  std::optional<std::string> user;
  std::string host;
  std::string port;
  std::string path;  // "/" at least, without a trailing "/" beyond that
};

std::optional<MatchURL> parseMatchURL(std::string_view url) {
  base::URLParts parts = base::SplitURL(url);
  if (!base::ValidScheme(parts.scheme)) return std::nullopt;
  MatchURL out;
  out.scheme = base::ToLower(parts.scheme);
  if (parts.has_userinfo) {
    // Only the user name takes part in matching: "me:pw" gives "me".
    out.user = std::string(parts.userinfo.substr(0, parts.userinfo.find(':')));
  }
  base::HostPort host = base::SplitHostPort(parts.host);
  out.host = base::ToLower(host.host);
  out.port = host.port.empty() ? defaultPort(out.scheme) : std::string(host.port);
  std::string_view path = parts.tail.substr(0, parts.tail.find_first_of("?#"));
  while (path.size() > 1 && path.ends_with("/")) path.remove_suffix(1);
  out.path = path.empty() ? "/" : std::string(path);
  return out;
}

// How specific a matching <url> is, compared as git compares them: a longer host match (a "*"
// label counts for nothing), then a longer path, then a given user name wins.
struct Specificity {
  // The defaulted comparison goes through the fields in the order of their declaration, so
  // reordering them would change which key wins.
  size_t host = 0;
  size_t path = 0;
  bool user = false;
  auto operator<=>(const Specificity&) const = default;
};

// Whether the host pattern `pattern`, whose labels may be "*", names `host`.
bool hostMatches(std::string_view pattern, std::string_view host) {
  std::vector<std::string> want = base::Split(pattern, '.');
  std::vector<std::string> have = base::Split(host, '.');
  if (want.size() != have.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != "*" && want[i] != have[i]) return false;
  }
  return true;
}

// A key without a user name matches any user, and one without a path matches any path. Otherwise
// the path must match up to a "/": "/team" matches "/team/fw.git", "/tea" does not.
std::optional<Specificity> matchURL(const MatchURL& key, const MatchURL& url) {
  if (key.scheme != url.scheme || key.port != url.port) return std::nullopt;
  if (key.user && key.user != url.user) return std::nullopt;
  if (!hostMatches(key.host, url.host)) return std::nullopt;
  if (key.path != "/" && url.path != key.path && !url.path.starts_with(key.path + "/")) {
    return std::nullopt;
  }
  // "git.corp.example" counts 16 for its host and "*.corp.example" 13, so the exact name wins. The
  // bare path "/" counts 0, the same as no path.
  return Specificity{static_cast<size_t>(std::count_if(key.host.begin(), key.host.end(),
                                                       [](char c) { return c != '*'; })),
                     key.path == "/" ? 0 : key.path.size(), key.user.has_value()};
}

// The http.<url>.proxy that applies to `url`, else http.proxy.
std::optional<std::string> configuredHTTPProxy(const ProxyConfig& config, const MatchURL& url) {
  std::optional<Specificity> best;
  std::optional<std::string> value;
  for (const auto& setting : config.by_url) {
    auto key = parseMatchURL(setting.url);
    // A key whose <url> cannot be parsed is passed over and does not fail the fetch.
    if (!key) continue;
    auto specificity = matchURL(*key, url);
    // Of equally specific keys the later one wins, as a later setting does in git.
    if (specificity && (!best || *specificity >= *best)) {
      best = specificity;
      value = setting.value;
    }
  }
  // An empty value of the best key is still a value, so it turns the proxy off instead of falling
  // back to http.proxy.
  return value ? value : config.http;
}

// The first of `names` that is set, even to nothing.
std::optional<std::string> firstSet(const base::Env& env,
                                    std::initializer_list<const char*> names) {
  if (!env.lookup_env) return std::nullopt;
  for (const char* name : names) {
    if (auto value = env.lookup_env(name)) return value;
  }
  return std::nullopt;
}

// An IPv4 or IPv6 address in network byte order, with its length in bits.
struct Address {
  std::array<std::uint8_t, 16> bytes{};
  int bits = 0;
};

// inet_pton takes complete addresses only, so "0.0.1" is not one. An IPv4 address fills the first
// 4 of the 16 bytes.
std::optional<Address> parseAddress(const std::string& text) {
  Address out;
  if (inet_pton(AF_INET, text.c_str(), out.bytes.data()) == 1) {
    out.bits = 32;
  } else if (inet_pton(AF_INET6, text.c_str(), out.bytes.data()) == 1) {
    out.bits = 128;
  } else {
    return std::nullopt;
  }
  return out;
}

// Whether the entry "address[/bits]" covers `host`.
bool rangeCovers(std::string_view entry, const Address& host) {
  size_t slash = entry.find('/');
  auto network = parseAddress(std::string(entry.substr(0, slash)));
  // Equal lengths mean the same address family; an IPv4 range does not cover "::1".
  if (!network || network->bits != host.bits) return false;
  int bits = host.bits;
  if (slash != std::string_view::npos) {
    // At most three digits keep std::stoi within range; a malformed length makes the entry cover
    // nothing.
    std::string_view digits = entry.substr(slash + 1);
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    // As in libcurl, "/0" compares the whole address.
    bits = std::stoi(std::string(digits));
    if (bits == 0) bits = host.bits;
    if (bits > host.bits) return false;
  }
  // Compares bit by bit from the highest one: for i = 9 that is byte 1 with mask 0x40. With "/8"
  // only the first byte counts, so "fd00::/8" covers "fd12::5".
  for (int i = 0; i < bits; ++i) {
    int mask = 0x80 >> (i % 8);
    if ((network->bytes[i / 8] & mask) != (host.bytes[i / 8] & mask)) return false;
  }
  return true;
}

}  // namespace

// Written here rather than taken from libcurl, which holds the same rules: libcurl only applies
// them to its own transfers and stays behind the service client.
bool noProxyMatches(std::string_view no_proxy, std::string_view host) {
  // Only a list that is "*" as a whole names every host; in "other,*" the star is an ordinary
  // entry.
  if (base::TrimSpace(no_proxy) == "*") return true;
  std::string name = base::ToLower(host);
  // The brackets have to go before parseAddress, which would not take "[::1]" for an address.
  if (name.starts_with("[") && name.ends_with("]")) name = name.substr(1, name.size() - 2);
  if (name.ends_with(".")) name.pop_back();
  auto address = parseAddress(name);
  std::string entry;
  // An address is compared with addresses and ranges only, never by its text. A name matches the
  // domain itself or a name below it: "corp.example" covers "git.corp.example", but "orp.example"
  // does not, because the character before it is "c" and not a dot.
  auto check = [&] {
    if (entry.empty()) return false;
    if (address) return rangeCovers(entry, *address);
    std::string_view domain = entry;
    if (domain.starts_with(".")) domain.remove_prefix(1);
    if (domain.ends_with(".")) domain.remove_suffix(1);
    return !domain.empty() &&
           (name == domain || (name.size() > domain.size() && name.ends_with(domain) &&
                               name[name.size() - domain.size() - 1] == '.'));
  };
  // The added comma ends the last entry, so it is checked like the others. Separators in a row
  // yield empty entries, which match nothing.
  for (char c : std::string(no_proxy) + ",") {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (check()) return true;
      entry.clear();
    } else {
      entry += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return false;
}

Result<std::optional<std::string>> chooseProxy(const base::Env& env, std::string_view url,
                                               const ProxyConfig& config) {
  // An scp-like remote such as "git@host:fw.git" does not parse as a URL here and is reached
  // directly.
  auto target = parseMatchURL(url);
  if (!target || (target->scheme != "http" && target->scheme != "https")) return std::nullopt;
  std::optional<std::string> proxy = config.remote;
  if (!proxy) proxy = configuredHTTPProxy(config, *target);
  if (!proxy) {
    proxy = target->scheme == "https" ? firstSet(env, {"https_proxy", "HTTPS_PROXY"})
                                      : firstSet(env, {"http_proxy"});
  }
  if (!proxy) proxy = firstSet(env, {"all_proxy", "ALL_PROXY"});
  // The steps above stop at the first source that is set, even if empty, so an empty https_proxy
  // also keeps ALL_PROXY from being used.
  if (!proxy || proxy->empty()) return std::nullopt;
  if (auto no_proxy = firstSet(env, {"no_proxy", "NO_PROXY"});
      no_proxy && noProxyMatches(*no_proxy, target->host)) {
    return std::nullopt;
  }

  std::string written = proxy->find("://") == std::string::npos ? "http://" + *proxy : *proxy;
  base::URLParts parts = base::SplitURL(written);
  std::string scheme = base::ToLower(parts.scheme);
  base::HostPort host = base::SplitHostPort(parts.host);
  if ((scheme != "http" && scheme != "https") || host.host.empty()) {
    return Fail(fmt::format("proxy {} is not supported: only http:// and https:// proxies are",
                            base::ShowControls(base::RedactURL(written))));
  }
  std::string authority(parts.host);
  if (host.port.empty()) {
    // "proxy:" has a colon but no port; the colon is dropped so that the default port does not
    // follow a second one.
    if (authority.ends_with(":")) authority.pop_back();
    authority += scheme == "https" ? ":443" : ":1080";
  }
  std::string userinfo = parts.has_userinfo ? std::string(parts.userinfo) + "@" : "";
  return scheme + "://" + userinfo + authority;
}

Result<ProxyConfig> readProxyConfig(const Repository& repo, std::string_view remote) {
  git_config* raw_config = nullptr;
  // All reads below use one snapshot, so a change made to the configuration meanwhile cannot mix
  // old and new settings.
  int code = git_repository_config_snapshot(&raw_config, repo.get());
  if (code < 0) return Fail(LastGitError(code));
  ConfigPtr config(raw_config);
  ProxyConfig out;
  auto lookup = [&](const std::string& key) -> Result<std::optional<std::string>> {
    git_config_entry* raw_entry = nullptr;
    int found = git_config_get_entry(&raw_entry, config.get(), key.c_str());
    if (found == GIT_ENOTFOUND) return std::nullopt;
    if (found < 0) return Fail(LastGitError(found));
    // A key written without "=" has a null value and is read as empty. The value is copied because
    // the entry is freed next.
    std::string value = raw_entry->value == nullptr ? "" : raw_entry->value;
    git_config_entry_free(raw_entry);
    return value;
  };
  auto remote_proxy = lookup(fmt::format("remote.{}.proxy", remote));
  if (!remote_proxy) return Fail(remote_proxy.error());
  out.remote = *remote_proxy;
  auto http_proxy = lookup("http.proxy");
  if (!http_proxy) return Fail(http_proxy.error());
  out.http = *http_proxy;

  git_config_iterator* raw_iterator = nullptr;
  // The pattern needs something between "http." and ".proxy", so plain http.proxy is not found
  // here and is looked up on its own above.
  code = git_config_iterator_glob_new(&raw_iterator, config.get(), "^http\\..+\\.proxy$");
  if (code < 0) return Fail(LastGitError(code));
  ConfigIteratorPtr iterator(raw_iterator);
  // Settings of a level that takes precedence (the repository's over the user's) come later.
  std::vector<std::pair<git_config_level_t, URLProxySetting>> found;
  git_config_entry* entry = nullptr;
  // The iterator owns the entry, which is valid only until the next step, so its strings are
  // copied and it is not freed here.
  while ((code = git_config_next(&entry, iterator.get())) == 0) {
    std::string_view name = entry->name;
    name.remove_prefix(std::string_view("http.").size());
    name.remove_suffix(std::string_view(".proxy").size());
    found.push_back(
        {entry->level, {std::string(name), entry->value == nullptr ? "" : entry->value}});
  }
  if (code != GIT_ITEROVER) return Fail(LastGitError(code));
  // The sort must be stable: settings of one level keep their order, on which configuredHTTPProxy
  // relies when it lets the later of two equal keys win.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [level, setting] : found) out.by_url.push_back(std::move(setting));
  return out;
}

}  // namespace orvctl::git
