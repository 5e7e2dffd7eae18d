#include "orvctl/service/login_cmd.h"

#include "orvctl/base/deadline.h"
#include "orvctl/base/strings.h"
#include "orvctl/service/login.h"

namespace orvctl::service {

Status LoginCmd::Run(const base::Env& env, bool verbose) const {
  auto deadline = base::Deadline::In(base::kRequestTimeout);
  // Passwords and tokens are trimmed too: a pasted value often carries a line end.
  std::string_view trimmed_email = base::TrimSpace(email);
  std::string_view trimmed_password = base::TrimSpace(password);
  std::string_view trimmed_token = base::TrimSpace(token);
  std::string_view trimmed_api = base::TrimSpace(api);
  if (trimmed_api.empty()) return Fail("API URL cannot be empty");
  if (trimmed_token.empty() && (trimmed_email.empty() || trimmed_password.empty())) {
    return Fail("either --token or both <email> and <password> must be provided");
  }
  if (auto done = Login(env, deadline, verbose, trimmed_email, trimmed_password, trimmed_token,
                        trimmed_api);
      !done) {
    return FailWrap("login failed", done.error());
  }
  return Ok();
}

}  // namespace orvctl::service
