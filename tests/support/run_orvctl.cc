#include "tests/support/run_orvctl.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace orvctl::testing {

std::string OrvctlBinary() { return ORVCTL_BINARY; }

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (options.stdin_tty) {
    // in_pipe[1] is the terminal's master side, where the test types; in_pipe[0] the program's.
    if (openpty(&in_pipe[1], &in_pipe[0], nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    fcntl(in_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(in_pipe[1], F_SETFD, FD_CLOEXEC);
  } else if (!options.stdin_path.empty()) {
    in_pipe[0] = open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
    in_pipe[1] = -1;
    if (in_pipe[0] < 0) throw std::runtime_error("cannot open " + options.stdin_path.string());
  } else if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // A pipe, or a pseudo-terminal when `tty`: [0] is read here, [1] is the child's end.
  auto open_output = [](int ends[2], bool tty) {
    if (!tty) {
      if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      return;
    }
    if (openpty(&ends[0], &ends[1], nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  };
  open_output(out_pipe, options.stdout_tty);
  open_output(err_pipe, options.stderr_tty);

  std::vector<std::string> env_strings;
  if (!options.env.contains("PATH")) env_strings.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  for (const auto& [key, value] : options.env) {
    env_strings.push_back(fmt::format("{}={}", key, value));
  }
  std::vector<char*> envp;
  envp.reserve(env_strings.size() + 1);
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_strings.size() + 1);
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  // Feed stdin in full (answers are small), then close it so reads see end of input. A terminal
  // gets the end-of-input key instead and stays open until the program ends: closing its master
  // side would hang it up. The key ends input only at the start of a line; after a line without
  // its end it delivers that line, and a second one ends input. A hidden answer is typed later,
  // once its prompt shows.
  signal(SIGPIPE, SIG_IGN);
  std::string typed = options.stdin_data;
  if (options.stdin_tty) {
    if (!typed.empty() && typed.back() != '\n') typed += '\x04';
    typed += '\x04';
  }
  auto type = [&] {
    size_t written = 0;
    while (in_pipe[1] >= 0 && written < typed.size()) {
      ssize_t n = write(in_pipe[1], typed.data() + written, typed.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
  };
  int terminal = -1;
  if (options.stdin_tty) {
    terminal = in_pipe[1];
  } else if (in_pipe[1] >= 0) {
    type();
    close(in_pipe[1]);
  }
  bool typed_yet = !options.stdin_tty || options.hidden_prompt.empty();
  if (options.stdin_tty && typed_yet) type();

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  // When the hidden prompt showed.
  std::optional<std::chrono::steady_clock::time_point> prompted;
  constexpr auto kEchoGrace = std::chrono::seconds(10);
  // The program's output, then the terminal's master side, which reads back its echo.
  pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {terminal, POLLIN, 0}};
  std::string* into[3] = {&result.out, &result.err, &result.terminal};
  int open_fds = 2;
  char buffer[65536];
  while (open_fds > 0) {
    auto now = std::chrono::steady_clock::now();
    if (!typed_yet && !prompted &&
        (result.out.find(options.hidden_prompt) != std::string::npos ||
         result.err.find(options.hidden_prompt) != std::string::npos)) {
      prompted = now;
    }
    if (!typed_yet && prompted) {
      // On Linux the master side reports the terminal settings of the program's side.
      termios settings{};
      bool echoes = tcgetattr(terminal, &settings) != 0 || (settings.c_lflag & ECHO) != 0;
      if (!echoes || now - *prompted >= kEchoGrace) {
        type();
        typed_yet = true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // While the prompt waits for echo to go off, look at the terminal again soon.
    int wait = static_cast<int>(left.count());
    if (!typed_yet && prompted) wait = std::min(wait, 5);
    int ready = poll(fds, 3, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    for (int i = 0; i < 3; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
        continue;
      }
      // The terminal stays open until the program has ended; it is only no longer read.
      if (i < 2) {
        close(fds[i].fd);
        --open_fds;
      }
      fds[i].fd = -1;
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd >= 0) close(fds[i].fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (terminal >= 0) {
    // What the terminal echoed and the loop had not read yet.
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
      result.terminal.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
  }
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // A terminal turns "\n" into "\r\n"; turn it back.
  auto plain = [](std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      out += text[i];
    }
    text = std::move(out);
  };
  if (options.stdout_tty) plain(result.out);
  if (options.stderr_tty) plain(result.err);
  return result;
}

std::string StripBanner(const std::string& out) {
  // "Not authorized <where>" or "Logged in as <user> <where>", then an empty line.
  const size_t line_end = out.find('\n');
  const bool banner = (out.starts_with("Not authorized ") || out.starts_with("Logged in as ")) &&
                      line_end != std::string::npos && out.compare(line_end, 2, "\n\n") == 0;
  if (!banner) {
    ADD_FAILURE() << "the output does not start with the banner:\n" << out;
    return out;
  }
  return out.substr(line_end + 2);
}

RunResult RunOrvctl(const std::vector<std::string>& args, const RunOptions& options) {
  return RunProgram(OrvctlBinary(), args, options);
}

}  // namespace orvctl::testing
