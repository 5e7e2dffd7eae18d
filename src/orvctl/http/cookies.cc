/*
 * Finds a named cookie's value by cutting each Set-Cookie line at its first semicolon, splitting
 * the rest at the first equals sign and checking both halves byte by byte; later matches replace
 * earlier ones.
 */
#include "orvctl/http/cookies.h"

#include "orvctl/base/strings.h"

namespace orvctl::http {

namespace {

bool validNameByte(unsigned char c) {
  if (c <= ' ' || c >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

// Spaces and commas pass here, unlike in a name.
bool validValueByte(unsigned char c) {
  return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\';
}

}  // namespace

std::optional<std::string> ResponseCookie(const base::Headers& headers, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& line : base::HeaderValues(headers, "Set-Cookie")) {
    std::string_view pair = base::TrimSpace(line);
    pair = base::TrimSpace(pair.substr(0, pair.find(';')));
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view cookie_name = pair.substr(0, eq);
    std::string_view value = pair.substr(eq + 1);
    if (cookie_name.empty()) continue;
    bool ok = true;
    for (unsigned char c : cookie_name) ok &= validNameByte(c);
    // Quotes go before the byte check, which would refuse them. The size test keeps a lone quote
    // from counting as both ends.
    if (value.size() > 1 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    for (unsigned char c : value) ok &= validValueByte(c);
    if (ok && cookie_name == name) found = std::string(value);
  }
  return found;
}

}  // namespace orvctl::http
