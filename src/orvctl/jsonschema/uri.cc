/*
 * Resolves URI references and decodes percent escapes and JSON pointers, all by string work
 * without any I/O. ResolveReference cuts both texts with Split, picks each component from one of
 * them, passes the path through ResolvePath and joins the result. Split returns views, so the text
 * it was given must outlive the parts. The remaining functions do not call one another: a
 * percent-encoded pointer has to go through PercentDecode before SplitJsonPointer.
 */
#include "orvctl/jsonschema/uri.h"

#include "orvctl/base/url.h"

namespace orvctl::jsonschema {

namespace {

// Reference resolution is written here because the only URL library among our dependencies is
// libcurl, which rejects bare file names as bases and is kept to the service layer.
struct UriParts {
  // Absent and empty differ: "a?" has an empty query and keeps its "?" when rejoined, "a" has
  // none.
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

UriParts Split(std::string_view uri) {
  UriParts parts;
  // The fragment is cut first and the query next, because either may contain the ":", "/" or "?"
  // looked for later.
  if (auto hash = uri.find('#'); hash != std::string_view::npos) {
    parts.fragment = uri.substr(hash + 1);
    uri = uri.substr(0, hash);
  }
  if (auto question = uri.find('?'); question != std::string_view::npos) {
    parts.query = uri.substr(question + 1);
    uri = uri.substr(0, question);
  }
  // Finding a colon proves the text is not empty, so uri[0] may be read.
  if (auto colon = uri.find(':'); colon != std::string_view::npos && IsAlpha(uri[0]) &&
                                  base::ValidScheme(uri.substr(0, colon))) {
    parts.scheme = uri.substr(0, colon);
    uri = uri.substr(colon + 1);
  }
  if (uri.substr(0, 2) == "//") {
    uri = uri.substr(2);
    auto slash = uri.find('/');
    parts.authority = uri.substr(0, slash);
    uri = slash == std::string_view::npos ? std::string_view() : uri.substr(slash);
  }
  parts.path = uri;
  return parts;
}

// Go's resolvePath: merge, drop "." and ".." segments, and always start with "/".
std::string ResolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    // The last segment of the base is replaced: "/a/b" with "c" gives "/a/c". A base without a
    // slash contributes nothing.
    auto slash = base.rfind('/');
    full = slash == std::string_view::npos ? std::string() : std::string(base.substr(0, slash + 1));
    full += ref;
  } else {
    full = ref;
  }
  // Leaves an empty path empty instead of making it "/", so "#a" against an empty base stays "#a".
  if (full.empty()) return "";
  std::vector<std::string_view> out;
  std::string_view remaining = full;
  std::string_view elem;
  bool found = true;
  while (found) {
    auto slash = remaining.find('/');
    found = slash != std::string_view::npos;
    elem = remaining.substr(0, slash);
    remaining = found ? remaining.substr(slash + 1) : std::string_view();
    if (elem == ".") continue;
    if (elem == "..") {
      // Surplus ".." segments are dropped. In "/../a" this pops the empty segment before the first
      // slash, leaving "a"; the leading slash is put back at the end.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(elem);
  }
  std::string result;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '/';
    result += out[i];
  }
  // elem still holds the last segment. A final dot segment names a directory, so "/a/b/.." gives
  // "/a/" and not "/a".
  if (elem == "." || elem == "..") result += '/';
  if (result.empty() || result[0] != '/') result.insert(0, "/");
  return result;
}

}  // namespace

std::string ResolveReference(std::string_view base_text, std::string_view ref_text) {
  UriParts base = Split(base_text);
  UriParts ref = Split(ref_text);
  std::optional<std::string_view> scheme = ref.scheme ? ref.scheme : base.scheme;
  std::optional<std::string_view> authority;
  std::optional<std::string_view> query = ref.query;
  std::string path;
  if (ref.scheme || ref.authority) {
    authority = ref.authority;
    path = ResolvePath(ref.path, "");
  } else {
    authority = base.authority;
    // The base's query survives only a reference with neither path nor query: "/s?v=1" with "#a"
    // gives "/s?v=1#a", with "x" just "/x".
    if (ref.path.empty() && !ref.query) query = base.query;
    path = ResolvePath(base.path, ref.path);
  }
  std::string out;
  if (scheme) {
    out += *scheme;
    out += ':';
  }
  if (authority) {
    out += "//";
    out += *authority;
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  // The base's fragment is never carried over.
  if (ref.fragment) {
    out += '#';
    out += *ref.fragment;
  }
  return out;
}

std::string_view WithoutFragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

std::string_view Fragment(std::string_view uri) {
  auto hash = uri.find('#');
  return hash == std::string_view::npos ? std::string_view() : uri.substr(hash + 1);
}

std::optional<std::string> PercentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex(text[i + 1]);
    int lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    // Steps past both digits, so decoded text is not decoded again: "%2541" gives "%41".
    i += 2;
  }
  return out;
}

std::optional<std::vector<std::string>> SplitJsonPointer(std::string_view pointer) {
  std::vector<std::string> tokens;
  // The empty pointer has no tokens, whereas "/" has one empty token.
  if (pointer.empty()) return tokens;
  if (pointer[0] != '/') return std::nullopt;
  std::size_t start = 1;
  while (true) {
    auto slash = pointer.find('/', start);
    std::string_view raw =
        pointer.substr(start, slash == std::string_view::npos ? slash : slash - start);
    std::string token;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // One pass from left to right keeps "~01" as "~1" and not "/". A "~" before anything else
      // stays as it is.
      if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
        token += raw[i + 1] == '0' ? '~' : '/';
        ++i;
      } else {
        token += raw[i];
      }
    }
    tokens.push_back(std::move(token));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return tokens;
}

}  // namespace orvctl::jsonschema
