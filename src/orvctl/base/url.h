#pragma once

#include <string>
#include <string_view>

namespace orvctl::base {

// The parts of "scheme://userinfo@host:port/path?query#fragment", as views into the URL.
struct URLParts {
  std::string_view scheme;    // before "://"; empty when the URL has no "://"
  bool has_userinfo = false;  // an "@" in the authority
  std::string_view userinfo;  // before the last "@" of the authority
  std::string_view host;      // the authority after the user information, port included
  std::string_view tail;      // from the first "/", "?" or "#" after the authority on; may be empty
};

// Splits `url` without judging it: text without "://" is all authority and tail.
// Written here rather than taken from libcurl: libcurl stays inside the HTTP client, and its URL
// parser normalises (case, ports, escapes) what callers must see as written.
URLParts SplitURL(std::string_view url);

// `url` as it may be shown: for http and https URLs the whole user information and every query
// value become "xxxxx" (a token is often written there); for other URLs with a scheme the
// password of the user information does. Text without "://", such as the scp-like
// "git@host:path", is returned unchanged: its user is no secret.
std::string RedactURL(std::string_view url);

// `segment` as one segment of a URL path: every byte but letters, digits, "-", ".", "_", "~" and
// "$&+:=@" percent-encoded ("a/b c" -> "a%2Fb%20c"), and the segments "." and ".." written as
// "%2E" and "%2E%2E" so that no client or server takes them as steps up the path.
std::string EscapePathSegment(std::string_view segment);

// The parts of an authority "host[:port]" or "[IPv6 address][:port]", as views into it.
struct HostPort {
  std::string_view host;  // without the brackets of an IPv6 address
  std::string_view port;  // empty when none is given
};

// Splits `authority` (the host of URLParts) without judging it.
HostPort SplitHostPort(std::string_view authority);

// `url` without the slashes it ends in: a base URL that paths are appended to, so that
// "https://h/api/" and "https://h/api" name the same service and no path begins with "//".
std::string_view WithoutTrailingSlash(std::string_view url);

// Whether `scheme` is a well-formed scheme: not empty, letters, digits, "+", "-" and ".".
bool ValidScheme(std::string_view scheme);

}  // namespace orvctl::base
