#include "orvctl/cli/main.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "orvctl/api/run_session.h"
#include "orvctl/base/color.h"
#include "orvctl/base/env.h"
#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/cli/banner.h"
#include "orvctl/cli/command_tree.h"
#include "orvctl/cli/parser.h"
#include "orvctl/http/curl_client.h"
#include "orvctl/login/authorization.h"
#include "orvctl/schema/schema_set.h"

namespace orvctl::cli {

namespace {

int statusOf(const Error& error) {
  switch (error.kind()) {
    case ErrorKind::kNoLogin:
      return kNoLoginStatus;
    case ErrorKind::kUnknownResult:
      return kUnknownResultStatus;
    case ErrorKind::kTimedOut:
      return kTimedOutStatus;
    case ErrorKind::kInterrupted:
      return kInterruptedStatus;
    case ErrorKind::kTerminated:
      return kTerminatedStatus;
    case ErrorKind::kFailed:
    case ErrorKind::kReported:
      return kFailureStatus;
  }
  return kFailureStatus;
}

// A command-line or pre-check error: the help of the command reached on standard output, an
// empty line, then the error line on standard error.
int commandLineError(const base::Env& env, const Program& program, const std::string& help,
                     std::string_view message, int status) {
  *env.out << help << "\n";
  env.out->flush();
  *env.err << ErrorLine(program, message);
  env.err->flush();
  return status;
}

// The error a command returned: red on standard output, or plain on standard error when
// standard output holds the command's document.
void printError(const base::Env& env, const Error& error, bool document) {
  // An error may quote the service or a repository: controls in it are shown, not obeyed.
  std::string text = base::ShowControls(error.message());
  if (document) {
    *env.err << text;
    if (!text.ends_with('\n')) *env.err << '\n';
    env.err->flush();
  } else {
    base::PrintColored(env, base::Color::kRed, text);
  }
}

}  // namespace

int Run(base::Env& env, const std::vector<std::string>& args,
        std::shared_ptr<base::HttpClient> http) {
  // The carried schema set is compiled before anything is printed; with an intact set this
  // cannot fail, and a broken build must not get as far as running a command.
  if (auto loaded = schema::LoadSchemaSet(); !loaded) {
    *env.err << loaded.error().message() << "\n";
    return kStartupErrorStatus;
  }

  // The words are read first; nothing has been printed or asked yet.
  api::RunSession session(env, std::move(http), login::GetAuthorizationToken);
  CLI cli;
  Program program = BuildProgram(session, cli);
  ParseResult parsed = Parse(env, program, args);
  session.set_verbose(cli.verbosity);
  const Command& reached = *parsed.path.back();
  // A JSON document or a report on standard output is the only thing there: no banner, no
  // colour, and errors go to standard error.
  const bool document = reached.owns_output && reached.owns_output();

  if (auto note = login::EnvironmentTokenNote(env); !note.empty()) {
    *env.err << note;
    env.err->flush();
  }
  if (document) env.color = false;
  if (!document) PrintBanner(session);

  switch (parsed.status) {
    case ParseStatus::kHelp:
      *env.out << parsed.help;
      env.out->flush();
      return kSuccessStatus;
    case ParseStatus::kUsageError:
      return commandLineError(env, program, parsed.help, parsed.error, kUsageErrorStatus);
    case ParseStatus::kRun:
      break;
  }
  // The pre-checks of the path, outermost first, before the command line is found incomplete.
  for (const Command* node : parsed.path) {
    if (!node->before_resolve) continue;
    if (auto ok = node->before_resolve(); !ok) {
      return commandLineError(env, program, HelpFor(program, parsed.path), ok.error().message(),
                              kPrecheckErrorStatus);
    }
  }
  if (!parsed.error.empty()) {
    return commandLineError(env, program, HelpFor(program, parsed.path), parsed.error,
                            kUsageErrorStatus);
  }

  auto ok = reached.run();
  if (ok) return kSuccessStatus;
  if (ok.error().kind() != ErrorKind::kReported) printError(env, ok.error(), document);
  return statusOf(ok.error());
}

namespace {

// Gives the standard descriptors that are closed a place that swallows everything, so that no
// file the run opens takes their number (and standard output's text along with it). Returns
// whether standard output was closed.
bool occupyClosedStandardDescriptors() {
  bool stdout_closed = false;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself: the lower ones are open by now.
    int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null != fd && null >= 0) close(null);
    stdout_closed |= fd == STDOUT_FILENO;
  }
  return stdout_closed;
}

// Standard output flushed and closed, so that output that never arrived (a full disk, a closed
// descriptor) fails the run instead of leaving an empty or cut artifact behind. A reader that
// went away ends the run by SIGPIPE, as the shell expects, also where a library had it ignored.
int finishStandardOutput(int status) {
  int error = base::StandardOutput().Finish();
  if (error == EPIPE) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  if (error == 0) return status;
  std::cerr << "orvctl: error: failed to write standard output: " << base::ErrnoText(error)
            << std::endl;
  return status == kSuccessStatus ? kFailureStatus : status;
}

}  // namespace

int Main(int argc, char** argv) {
  if (occupyClosedStandardDescriptors()) base::StandardOutput().MarkClosed(EBADF);
  auto& env = base::SystemEnv();
  int status = Run(env, std::vector<std::string>(argv + 1, argv + argc),
                   http::NewCurlClient(http::CurlSettingsFromEnv(env)));
  return finishStandardOutput(status);
}

}  // namespace orvctl::cli
