#include "orvctl/service/login_cmd.h"

#include "orvctl/base/deadline.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/service/login.h"

namespace orvctl::service {

Status LoginCmd::Run(const base::Env& env, bool verbose) const {
  // A password or token on the command line shows in `ps` and in shell history: `--token -`
  // reads the token from standard input, and an e-mail without a password reads the password.
  std::string given_token = token;
  std::string given_password = password;
  if (given_token == "-") {
    auto read = base::ReadInputValue(env, "API token: ");
    if (!read) return FailWrap("failed to read the token", read.error());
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
  std::string_view trimmed_api = base::TrimSpace(api);
  if (trimmed_api.empty()) return Fail("API URL cannot be empty");
  if (trimmed_token.empty() && (trimmed_email.empty() || trimmed_password.empty())) {
    return Fail("either --token or both <email> and <password> must be provided");
  }
  if (auto done = Login(env, deadline, verbose, trimmed_email, trimmed_password, trimmed_token,
                        trimmed_api);
      !done) {
    // A failed login is a failure of its own: "log in and try again" is no advice here.
    return Fail(Wrap("login failed", done.error()).WithKind(ErrorKind::kFailed));
  }
  return Ok();
}

}  // namespace orvctl::service
