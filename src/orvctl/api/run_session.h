#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "orvctl/api/auth_token.h"
#include "orvctl/api/records.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/http_client.h"

namespace orvctl::api {

// One run's dealings with the service: its environment, the verbose switch, the one HTTP client
// every request goes through, the credentials (loaded once) and the user they belong to (asked
// once). Commands take what they need from it; nothing is asked before it is needed.
class RunSession {
 public:
  // Loads the run's login (the auth file, refreshed when about to expire, or a token from the
  // environment). It may send requests through the session and ask SessionUser; it is called at
  // most once.
  using LoginLoader = std::function<Result<AuthToken>(RunSession&)>;

  // A session of the run in `env`, which it may redirect (SetAsideStandardOutput).
  RunSession(base::Env& env, std::shared_ptr<base::HttpClient> http, LoginLoader loader = {});
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  const base::Env& env() const { return env_; }
  // From now on everything the run prints (lists, dumps, questions' texts) goes to standard
  // error, and no question reads standard input (`why` says why, where one would); returns the
  // stream that was standard output, which then holds the command's document alone.
  std::ostream& SetAsideStandardOutput(std::string why);
  // The client of the run; nullptr when it has none.
  base::HttpClient* http() const { return http_.get(); }
  // Whether requests and answers are dumped (the global -v flag).
  bool verbose() const { return verbose_; }
  void set_verbose(bool verbose) { verbose_ = verbose; }

  // The run's credentials and addressing: the loader's answer, asked on the first call and given
  // again on every later one. Fails with the loader's error ("not logged in" without a loader).
  Result<AuthToken> Token();

  // The user the run's token belongs to (Session, GET "<api>/session"), asked on the first call
  // and given again on every later one. Fails with Token's or Session's error.
  Result<User> CurrentUser();

  // The user `token` belongs to, asked once for the run: the loader of a login whose
  // organisation is the session user's calls it with the token it is about to give; Token and
  // CurrentUser then reuse its answer.
  Result<User> SessionUser(const AuthToken& token);

 private:
  base::Env& env_;
  std::shared_ptr<base::HttpClient> http_;
  LoginLoader loader_;
  bool verbose_ = false;
  std::optional<Result<AuthToken>> token_;
  std::optional<Result<User>> user_;
};

// The user `token` belongs to: GET "<api_url>/session" with the token as header and cookie,
// never dumped. Fails with the transport's error, "failed to do request: target not found 404",
// the JSON reader's message or the envelope check's message (an HTTP 403 is decoded like any
// other answer).
Result<User> Session(RunSession& session, const base::Deadline& deadline, const AuthToken& token);

}  // namespace orvctl::api
