#include "orvctl/source/redirect.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include <fmt/core.h>
#include <sys/wait.h>

#include "orvctl/base/color.h"
#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/unique_fd.h"
#include "orvctl/source/settings.h"

extern char** environ;

namespace orvctl::source {

namespace {

constexpr char kOpener[] = "xdg-open";

std::unexpected<Error> startFailure(int error) {
  if (error == ENOENT) {
    return Fail(fmt::format("exec: {}: executable file not found in $PATH", base::Quote(kOpener)));
  }
  return Fail(fmt::format("exec: {}: {}", base::Quote(kOpener), base::ErrnoText(error)));
}

// Runs in the intermediate child: starts the opener and reports posix_spawnp's result (0 or an
// errno value) through `report`.
[[noreturn]] void spawnDetached(const std::string& link, int report) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::string program = kOpener;
  char* argv[] = {program.data(), const_cast<char*>(link.c_str()), nullptr};
  pid_t pid = 0;
  // The opener, and the browser it starts, get the process's environment, which holds no
  // credentials: base::SystemEnv took them out at start.
  int result = posix_spawnp(&pid, kOpener, &actions, nullptr, argv, environ);
  ssize_t written = write(report, &result, sizeof result);
  _exit(written == sizeof result ? 0 : 1);
}

}  // namespace

Status openBrowser(std::string_view link) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return startFailure(errno);
  base::UniqueFd reading(fds[0]);
  base::UniqueFd writing(fds[1]);
  std::string owned(link);
  // The opener is started from a short-lived intermediate child, so that init adopts it: we
  // neither wait for the browser nor leave a zombie behind while we run on.
  pid_t child = fork();
  if (child < 0) return startFailure(errno);
  if (child == 0) {
    reading.Reset();
    spawnDetached(owned, writing.get());
  }
  // Only the child writes: its end closes here, so that the read below ends when the child does.
  writing.Reset();
  int result = 0;
  ssize_t got = 0;
  do {
    got = read(reading.get(), &result, sizeof result);
  } while (got < 0 && errno == EINTR);
  reading.Reset();
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof result) return startFailure(ECHILD);
  if (result != 0) return startFailure(result);
  return Ok();
}

Status RedirectUser(const base::Env& env, std::string_view canonical_source) {
  if (canonical_source.starts_with("github")) {
    std::string link = fmt::format("https://{}/apps/{}", kGithubHost, kGithubApp);
    *env.out << fmt::format(
        "Please visit the following link to complete the integration setup:\n{}",
        base::Paint(env, base::Color::kBlue, link));
    env.out->flush();
    return openBrowser(link);
  }
  std::string link(kIntegrationSourcesDoc);
  *env.out << fmt::format(
      "Please visit the following link to complete the integration setup. The link below will "
      "guide you through the process:\n{}",
      base::Paint(env, base::Color::kBlue, link));
  env.out->flush();
  return openBrowser(link);
}

}  // namespace orvctl::source
