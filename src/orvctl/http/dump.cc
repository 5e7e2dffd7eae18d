#include "orvctl/http/dump.h"

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"
#include "orvctl/json/go_json.h"
#include "orvctl/json/json_value.h"

namespace orvctl::http {

namespace {

bool isSecretKey(std::string_view key) {
  return key == "password" || key == "token" || key == "access_token" || key == "refresh_token";
}

// Replaces the values of secret keys anywhere in `value`; true when anything was replaced. The
// recursion is bounded: json::ParseJson refuses texts nested deeper than json::kMaxJsonDepth.
bool maskJson(json::JsonValue& value) {
  bool masked = false;
  if (value.is_object()) {
    for (auto& [key, member] : value.members()) {
      if (isSecretKey(key) && !member.is_null()) {
        member = json::JsonValue::String(std::string(kMask));
        masked = true;
      } else {
        masked |= maskJson(member);
      }
    }
  } else if (value.is_array()) {
    for (auto& member : value.array()) masked |= maskJson(member);
  }
  return masked;
}

// The end of the JSON string whose opening quote is at `open`: the index after its closing
// quote, or the end of `text` when it is never closed.
size_t stringEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// The end of the value that starts at `start`: a string, a bracketed object or array (to its
// matching bracket), or a bare word up to the next ",", "}", "]" or white space. An unclosed
// value runs to the end of `text`.
size_t valueEnd(std::string_view text, size_t start) {
  if (start >= text.size()) return start;
  if (text[start] == '"') return stringEnd(text, start);
  if (text[start] == '{' || text[start] == '[') {
    size_t depth = 0;
    for (size_t i = start; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        i = stringEnd(text, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return text.size();
  }
  size_t end = text.find_first_of(",}] \t\r\n", start);
  return end == std::string_view::npos ? text.size() : end;
}

// `body` with the value after every secret key replaced, found by scanning the text for JSON
// strings followed by ":". Used for bodies the JSON reader refuses (extra bytes after the value,
// invalid UTF-8, truncation), which must not show their tokens either. A key is compared after
// decoding its escapes, so "\u0074oken" is caught like "token".
std::string maskText(std::string_view body) {
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '"') continue;
    size_t key_end = stringEnd(body, i);
    size_t colon = body.find_first_not_of(" \t\r\n", key_end);
    auto key = json::ParseJson(body.substr(i, key_end - i), json::KeyOrder::kText);
    bool secret = colon != std::string_view::npos && body[colon] == ':' && key &&
                  key->is_string() && isSecretKey(key->string());
    if (!secret) {
      i = key_end - 1;
      continue;
    }
    size_t value = body.find_first_not_of(" \t\r\n", colon + 1);
    if (value == std::string_view::npos) value = body.size();
    size_t end = valueEnd(body, value);
    out.append(body.substr(copied, value - copied));
    // A string stays a string, so the masked text keeps its shape.
    if (end > value)
      out += body[value] == '"' ? "\"" + std::string(kMask) + "\"" : std::string(kMask);
    copied = end;
    i = end - 1;
  }
  out.append(body.substr(copied));
  return out;
}

// The body as it is, unless it holds a secret: then the masked JSON, or for a body that is not
// valid JSON the text with the values of secret keys replaced.
std::string maskBody(const std::string& body) {
  // Read strictly: a body with invalid UTF-8 is shown with its bytes as they are.
  auto parsed = json::ParseJson(body, json::KeyOrder::kText);
  if (!parsed) return maskText(body);
  if (!maskJson(*parsed)) return body;
  return json::WriteGoJson(*parsed);
}

// "a=1; b=2" with every value masked.
std::string maskCookieHeader(std::string_view header) {
  std::string out;
  for (const auto& piece : base::Split(header, ';')) {
    std::string_view cookie = base::TrimSpace(piece);
    if (!out.empty()) out += "; ";
    auto eq = cookie.find('=');
    if (eq == std::string_view::npos) {
      out += cookie;
    } else {
      out += std::string(cookie.substr(0, eq + 1)) + std::string(kMask);
    }
  }
  return out;
}

// "name=v; Path=/" with the value masked; the name and the attributes stay.
std::string maskSetCookie(std::string_view header) {
  auto semicolon = header.find(';');
  std::string_view pair = header.substr(0, semicolon);
  auto eq = pair.find('=');
  if (eq == std::string_view::npos) return std::string(header);
  std::string out = std::string(pair.substr(0, eq + 1)) + std::string(kMask);
  if (semicolon != std::string_view::npos) out += header.substr(semicolon);
  return out;
}

// The value of header `name` as a dump shows it: credentials masked, in requests and answers
// alike (a service or proxy may echo them back).
std::string shownHeader(std::string_view name, const std::string& value) {
  std::string lower = base::ToLower(name);
  if (lower == "authorization" || lower == "proxy-authorization") return std::string(kMask);
  if (lower == "cookie") return maskCookieHeader(value);
  if (lower == "set-cookie") return maskSetCookie(value);
  return value;
}

struct Target {
  std::string host;
  std::string request_uri;
};

// Host and "path?query" of an absolute URL; user information and fragment are dropped.
Target splitUrl(std::string_view url) {
  base::URLParts parts = base::SplitURL(url);
  std::string_view tail = parts.tail.substr(0, parts.tail.find('#'));
  return Target{std::string(parts.host),
                tail.starts_with('/') ? std::string(tail) : "/" + std::string(tail)};
}

}  // namespace

std::string RenderRequest(const base::HttpRequest& request, bool with_body) {
  Target target = splitUrl(request.url);
  std::string text = fmt::format("{} {} HTTP/1.1\r\nHost: {}\r\n", request.method,
                                 target.request_uri, target.host);
  if (request.stream) text += "Transfer-Encoding: chunked\r\n";
  for (const auto& [name, value] : request.headers) {
    text += name + ": " + shownHeader(name, value) + "\r\n";
  }
  text += "\r\n";
  if (with_body && !request.stream) text += maskBody(request.body);
  return text;
}

std::string RenderMultipartRequest(const base::HttpRequest& request, const MultipartWriter& body) {
  return RenderRequest(request, false) + body.Outline(maskBody);
}

std::string RenderResponse(const base::HttpResponse& response, bool with_body) {
  std::string text = response.reason.empty()
                         ? fmt::format("HTTP/1.1 {}\r\n", response.status)
                         : fmt::format("HTTP/1.1 {} {}\r\n", response.status, response.reason);
  for (const auto& [name, value] : response.headers) {
    text += name + ": " + shownHeader(name, value) + "\r\n";
  }
  text += "\r\n";
  if (with_body) text += maskBody(response.body);
  return text;
}

Status DumpRequest(const base::Env& env, const base::HttpRequest& request, bool with_body) {
  base::PrintColored(env, base::Color::kBlue,
                     fmt::format("Request:\n{}", RenderRequest(request, with_body)));
  return Ok();
}

Status DumpMultipartRequest(const base::Env& env, const base::HttpRequest& request,
                            const MultipartWriter& body) {
  base::PrintColored(env, base::Color::kBlue,
                     fmt::format("Request:\n{}", RenderMultipartRequest(request, body)));
  return Ok();
}

Status DumpResponse(const base::Env& env, const base::HttpResponse& response, bool with_body) {
  // The answer is the service's text: its controls are shown, not obeyed.
  base::PrintColored(
      env, base::Color::kBlue,
      fmt::format("Response:\n{}", base::ShowControls(RenderResponse(response, with_body))));
  return Ok();
}

}  // namespace orvctl::http
