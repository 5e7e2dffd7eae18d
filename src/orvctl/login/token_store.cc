/*
 * Keeps the login as one JSON file and reads it back. SaveTokens and LoadTokens both take the path
 * from getAuthFilePath, which creates the directory, so even loading can create it. Saving
 * replaces the whole content without merging, so a caller that changes one token must pass the
 * other values too.
 */
#include "orvctl/login/token_store.h"

#include <tuple>

#include <fmt/core.h>

#include "orvctl/api/json_codec.h"
#include "orvctl/base/files.h"
#include "orvctl/base/url.h"

namespace orvctl::login {

using api::Field;

// The auth file's fields, in the order they are written.
constexpr auto recordFields(const TokenStore*) {
  // These keys are the file's format: renaming one would stop logins already on disk from being
  // read as before.
  return std::tuple{Field{"access_token", &TokenStore::access_token},
                    Field{"refresh_token", &TokenStore::refresh_token},
                    Field{"user_token", &TokenStore::user_token},
                    Field{"user_org", &TokenStore::user_org},
                    Field{"api_url", &TokenStore::api_url}};
}

Result<std::filesystem::path> AuthFileLocation(const base::Env& env) {
  // The same suffix follows whichever base is chosen, so XDG_CONFIG_HOME=/x gives
  // /x/.config/orvctl/auth.
  std::string base = env.Getenv("XDG_CONFIG_HOME");
  if (base.empty()) base = env.Getenv("HOME");
  // Without either variable the account's home directory is used. A path relative to the
  // working directory would put the tokens into whatever working copy the user stands in.
  if (base.empty() && env.account_home) base = env.account_home().value_or("");
  if (base.empty()) {
    return Fail(
        "cannot find the home directory: XDG_CONFIG_HOME and HOME are not set and the user account has none");
  }
  return std::filesystem::path(base) / ".config" / "orvctl" / "auth";
}

Result<std::filesystem::path> getAuthFilePath(const base::Env& env) {
  auto location = AuthFileLocation(env);
  if (!location) return Fail(location.error());
  std::filesystem::path dir = location->parent_path();
  if (auto made = base::MakeDirectories(dir); !made) {
    return FailWrap("failed to create config directory", made.error());
  }
  return dir / "auth";
}

Status SaveTokens(const base::Env& env, std::string_view access_token,
                  std::string_view refresh_token, std::string_view user_token,
                  std::string_view user_org, std::string_view api_url) {
  auto path = getAuthFilePath(env);
  if (!path) return Fail(path.error());
  TokenStore store{std::string(access_token), std::string(refresh_token), std::string(user_token),
                   std::string(user_org), std::string(api_url)};
  auto text = api::EncodeJson(store, 2);
  // Encoding finishes before the file is touched, so a failure here leaves the stored login
  // intact.
  if (!text) return FailWrap("failed to marshal tokens", text.error());
  if (auto written = base::WriteFileAtomically(*path, *text); !written) {
    return FailWrap("failed to write auth file", written.error());
  }
  return Ok();
}

Result<TokenStore> LoadTokens(const base::Env& env) {
  auto path = getAuthFilePath(env);
  if (!path) return Fail(path.error());
  auto content = base::ReadBoundedFile(*path, kMaxAuthFileSize);
  if (!content) return FailWrap("failed to read auth file", content.error());
  // A missing or oversized file is reported by a flag and not as a read error, so both flags are
  // tested before the content is parsed. The separate error kind lets callers tell "no login yet"
  // from a file that cannot be read.
  if (content->missing) return Fail(Error("not logged in", ErrorKind::kNoLogin));
  if (content->too_large) {
    return Fail(fmt::format("failed to read auth file: {} is larger than {} bytes", path->string(),
                            kMaxAuthFileSize));
  }
  auto parsed = api::ParseJsonDocument(content->content);
  if (!parsed) return FailWrap("failed to parse auth file", parsed.error());
  TokenStore store;
  if (auto decoded = api::FromJson(std::move(*parsed), store); !decoded) {
    return FailWrap("failed to parse auth file", decoded.error());
  }
  // Logins stored before URLs were kept without their trailing slash still work.
  store.api_url = std::string(base::WithoutTrailingSlash(store.api_url));
  // The slash is gone only from the returned value; the file keeps its text until the next
  // SaveTokens.
  return store;
}

}  // namespace orvctl::login
