#include "orvctl/base/url.h"

#include "orvctl/base/strings.h"

namespace orvctl::base {

URLParts SplitURL(std::string_view url) {
  URLParts parts;
  std::string_view rest = url;
  if (size_t colon = url.find("://"); colon != std::string_view::npos) {
    parts.scheme = url.substr(0, colon);
    rest = url.substr(colon + 3);
  }
  size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parts.has_userinfo = true;
    parts.userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
  }
  parts.host = authority;
  if (authority_end != std::string_view::npos) parts.tail = rest.substr(authority_end);
  return parts;
}

namespace {

constexpr std::string_view kRedacted = "xxxxx";

// "?a=1&b#f" with every value after "=" replaced; keys, separators and the fragment stay.
std::string redactQuery(std::string_view tail) {
  size_t question = tail.find('?');
  size_t hash = tail.find('#');
  if (question == std::string_view::npos || (hash != std::string_view::npos && hash < question)) {
    return std::string(tail);
  }
  std::string out(tail.substr(0, question + 1));
  size_t query_end = hash == std::string_view::npos ? tail.size() : hash;
  std::string_view query = tail.substr(question + 1, query_end - question - 1);
  bool first = true;
  for (const auto& piece : Split(query, '&')) {
    if (!first) out += '&';
    first = false;
    size_t eq = piece.find('=');
    if (eq == std::string::npos || eq + 1 == piece.size()) {
      out += piece;
    } else {
      out += piece.substr(0, eq + 1);
      out += kRedacted;
    }
  }
  out += tail.substr(query_end);
  return out;
}

}  // namespace

std::string RedactURL(std::string_view url) {
  URLParts parts = SplitURL(url);
  if (!ValidScheme(parts.scheme)) return std::string(url);
  std::string scheme = ToLower(parts.scheme);
  std::string out = std::string(parts.scheme) + "://";
  if (scheme == "http" || scheme == "https") {
    if (parts.has_userinfo) out += std::string(kRedacted) + "@";
    return out + std::string(parts.host) + redactQuery(parts.tail);
  }
  if (parts.has_userinfo) {
    size_t colon = parts.userinfo.find(':');
    out += colon == std::string_view::npos
               ? std::string(parts.userinfo)
               : std::string(parts.userinfo.substr(0, colon + 1)) + std::string(kRedacted);
    out += "@";
  }
  return out + std::string(parts.host) + std::string(parts.tail);
}

std::string_view WithoutTrailingSlash(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

std::string EscapePathSegment(std::string_view segment) {
  if (segment == ".") return "%2E";
  if (segment == "..") return "%2E%2E";
  constexpr std::string_view kKept = "-._~$&+:=@";
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                kKept.find(c) != std::string_view::npos;
    if (kept) {
      out += c;
    } else {
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

HostPort SplitHostPort(std::string_view authority) {
  HostPort out;
  if (authority.starts_with("[")) {
    size_t close = authority.find(']');
    out.host = authority.substr(1, close == std::string_view::npos ? close : close - 1);
    if (close != std::string_view::npos && authority.substr(close + 1).starts_with(":")) {
      out.port = authority.substr(close + 2);
    }
    return out;
  }
  size_t colon = authority.rfind(':');
  out.host = authority.substr(0, colon);
  if (colon != std::string_view::npos) out.port = authority.substr(colon + 1);
  return out;
}

bool ValidScheme(std::string_view scheme) {
  if (scheme.empty()) return false;
  for (char c : scheme) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace orvctl::base
