#include "orvctl/login/login_cmd.h"

#include <memory>

#include <fmt/core.h>

#include "orvctl/base/deadline.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/url.h"
#include "orvctl/base/utf8.h"
#include "orvctl/login/login.h"

namespace orvctl::login {

Status LoginCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  // A password or token on the command line shows in `ps` and in shell history: `--token -`
  // reads the token from standard input, and an e-mail without a password reads the password.
  std::string given_token = token;
  std::string given_password = password;
  if (given_token == "-") {
    auto read = base::ReadInputValue(env, "API token: ");
    if (!read) return FailWrap("failed to read the token", read.error());
    if (base::TrimSpace(*read).empty()) return Fail("the token read from standard input is empty");
    given_token = std::move(*read);
  } else if (given_token.empty() && !base::TrimSpace(email).empty() && password.empty()) {
    auto read = base::ReadInputValue(env, "Password: ");
    if (!read) return FailWrap("failed to read the password", read.error());
    given_password = std::move(*read);
  }
  // The timer starts once the values are in: a user typing a password is not a request.
  auto deadline = base::Deadline::In(base::kRequestTimeout);
  // Passwords and tokens are trimmed too: a pasted value often carries a line end.
  std::string_view trimmed_email = base::TrimSpace(email);
  std::string_view trimmed_password = base::TrimSpace(given_password);
  std::string_view trimmed_token = base::TrimSpace(given_token);
  // Paths are appended to the URL: stored without its trailing slash, no path begins with "//".
  std::string_view trimmed_api = base::WithoutTrailingSlash(base::TrimSpace(api));
  if (trimmed_api.empty()) return Fail("API URL cannot be empty");
  if (trimmed_token.empty() && (trimmed_email.empty() || trimmed_password.empty())) {
    return Fail("either --token or both <email> and <password> must be provided");
  }
  if (!trimmed_token.empty()) {
    // The token travels as a header: a control character would break it or change what it says.
    if (base::HasControlCharacter(trimmed_token)) {
      return Fail("the token holds a control character");
    }
  } else {
    // The service's JSON carries text only: bytes that are not UTF-8 would arrive replaced.
    // Offsets count in the values as given.
    if (auto bad = base::InvalidUtf8Offset(email)) {
      return Fail(fmt::format("the e-mail is not valid UTF-8: invalid byte at offset {}", *bad));
    }
    if (auto bad = base::InvalidUtf8Offset(given_password)) {
      return Fail(fmt::format("the password is not valid UTF-8: invalid byte at offset {}", *bad));
    }
  }
  if (auto done =
          Login(session, deadline, trimmed_email, trimmed_password, trimmed_token, trimmed_api);
      !done) {
    // A failed login is a failure of its own: "log in and try again" is no advice here.
    return Fail(Wrap("login failed", done.error()).WithKind(ErrorKind::kFailed));
  }
  return Ok();
}

base::Command LoginCommand(api::RunSession& session) {
  auto cmd = std::make_shared<LoginCmd>();
  return {
      .name = "login",
      .help = "Login to Orvane using email and password.",
      .group = "System",
      .flags = {base::TextFlag("token", 't',
                               "User or org API token; \"-\" reads it from standard input (one "
                               "trailing line end removed)",
                               &cmd->token),
                base::TextFlag("api", 'a', "API endpoint URL", &cmd->api, ORVCTL_DEFAULT_API)},
      .args = {base::TextArg("email", "Email address for login", false, &cmd->email),
               base::TextArg("password",
                             "Password for login; read from standard input when not given (one "
                             "trailing line end removed)",
                             false, &cmd->password)},
      .run = [cmd, &session] { return cmd->Run(session); },
  };
}

}  // namespace orvctl::login
