/*
 * Holds what one run keeps between calls: where it prints, its credentials and the user they
 * belong to. CurrentUser gets a token from Token and hands it to SessionUser, which sends the
 * request through Session. The first results stay in token_ and user_, errors included, so a
 * failure is repeated rather than retried.
 */
#include "orvctl/api/run_session.h"

#include <fmt/core.h>

#include "orvctl/api/call.h"

namespace orvctl::api {

RunSession::RunSession(base::Env& env, std::shared_ptr<base::HttpClient> http, LoginLoader loader)
    : env_(env), http_(std::move(http)), loader_(std::move(loader)) {}

std::ostream& RunSession::SetAsideStandardOutput(std::string why) {
  std::ostream* document = env_.out;
  env_.out = env_.err;
  env_.no_questions = std::move(why);
  return *document;
}

Result<AuthToken> RunSession::Token() {
  if (!token_) {
    if (loader_) {
      // token_ is filled only after the loader returns, so a loader must not call Token or
      // CurrentUser: either would start the loader again.
      token_ = loader_(*this);
    } else {
      token_ = Result<AuthToken>(Fail(Error("not logged in", ErrorKind::kNoLogin)));
    }
  }
  return *token_;
}

Result<User> RunSession::SessionUser(const AuthToken& token) {
  if (!user_) user_ = Session(*this, base::Deadline::In(base::kRequestTimeout), token);
  return *user_;
}

Result<User> RunSession::CurrentUser() {
  if (user_) return *user_;
  auto token = Token();
  if (!token) return Fail(token.error());
  // The loader may have filled user_ during Token; SessionUser then answers without a request.
  return SessionUser(*token);
}

Result<User> Session(RunSession& session, const base::Deadline& deadline, const AuthToken& token) {
  Answer<User> answer;
  if (auto done = Call(session, deadline.Narrow(base::kRequestTimeout),
                       {.url = fmt::format("{}/session", token.api_url),
                        .token = token.token,
                        .dump = Dump::kNever},
                       kSessionAnswer, answer);
      !done) {
    return Fail(done.error());
  }
  return std::move(answer.envelope.data);
}

}  // namespace orvctl::api
