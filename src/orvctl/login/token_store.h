#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvctl/api/json.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::login {

// The content of the auth file.
struct TokenStore {
  std::string access_token;   // access token of a credential login (a JSON Web Token)
  std::string refresh_token;  // refresh token of a credential login
  std::string user_token;     // API token of a token login
  std::string user_org;       // the user's organisation name
  std::string api_url;        // API base URL given at login
  friend bool operator==(const TokenStore&, const TokenStore&) = default;
};

// The largest auth file that is read. A stored login is well under 4 KiB (three tokens, an
// organisation and a URL); 1 MiB is far beyond that and keeps a wrong file from filling memory.
inline constexpr std::size_t kMaxAuthFileSize = std::size_t{1} << 20;

// Where the auth file is, without creating anything: "<base>/.config/orvctl/auth", the base
// being chosen as for getAuthFilePath. Fails with "cannot find the home directory: ...".
Result<std::filesystem::path> AuthFileLocation(const base::Env& env);

// "<base>/.config/orvctl/auth", the base being $XDG_CONFIG_HOME when set and not empty, else
// $HOME, else the home directory of the user's account. Creates the directory and its missing
// parents with mode 0755. Fails with "failed to create config directory: ...", or when there is
// no home directory at all with "cannot find the home directory: ...".
Result<std::filesystem::path> getAuthFilePath(const base::Env& env);

// Replaces the auth file with the five values, atomically and with mode 0600. Fails with the
// path error, "failed to marshal tokens: ..." or "failed to write auth file: ..."; on failure
// the earlier file is left as it was.
Status SaveTokens(const base::Env& env, std::string_view access_token,
                  std::string_view refresh_token, std::string_view user_token,
                  std::string_view user_org, std::string_view api_url);

// The stored tokens, the API URL without a trailing slash. Fails with the path error, "not logged
// in" when there is no auth file, "failed to read auth file: ..." (also for a FIFO, device or other
// file that is not regular, and for a file over kMaxAuthFileSize) or "failed to parse auth file:
// ..." (also for JSON nested deeper than json::kMaxJsonDepth).
Result<TokenStore> LoadTokens(const base::Env& env);

}  // namespace orvctl::login
