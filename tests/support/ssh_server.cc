/*
 * Runs OpenSSH's sshd and ssh-agent as child processes and makes the keys they use. A background
 * program is forked with a fixed environment and a log file, and its process id is held until it
 * has been reaped. The server and the agent each start one in a temporary folder, then poll until
 * it can be reached, and throw with its log when it ends early or the start limit passes.
 * Short-lived helpers such as ssh-keygen and ssh-add go through RunProgram instead.
 */
#include "tests/support/ssh_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fmt/core.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/connect_proxy.h"
#include "tests/support/run_orvctl.h"

namespace orvctl::testing {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartLimit = std::chrono::seconds(10);

// Tries one loopback connection and closes it at once; success means that something listens on the
// port.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// Fails at once, naming the package, when a program of OpenSSH is missing.
void requireProgram(const char* program) {
  if (::access(program, X_OK) != 0) {
    throw std::runtime_error(fmt::format(
        "{} is missing: install openssh-server and openssh-client (scripts/dev test does)",
        program));
  }
}

// Goes by the effective user id, not by USER or LOGNAME, which may be unset. The entry lives in
// static storage, so the name is copied into the returned string.
std::string currentUser() {
  passwd* entry = ::getpwuid(::geteuid());
  if (entry == nullptr) throw std::runtime_error("the user running the test has no account entry");
  return entry->pw_name;
}

}  // namespace

// Returns as soon as the child is forked. A program that cannot be executed does not throw here:
// the child exits with 127, which callers see as running() turning false.
BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& env,
                                     const fs::path& log) {
  std::vector<std::string> env_strings{"PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"};
  for (const auto& [key, value] : env) env_strings.push_back(fmt::format("{}={}", key, value));
  // These pointers lead into env_strings, which must not change from here until execve. The
  // argument list below works the same way.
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
  // Both output streams share this one descriptor, so their lines land in the log in the order
  // written. The close-on-exec flag does not carry over to the copies that dup2 makes.
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) throw std::runtime_error("cannot open the log of " + program);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(in);
}

// A program that has already ended is not signalled, since its process id may belong to another
// process by now.
BackgroundProgram::~BackgroundProgram() {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // Each running() call also reaps the child if it has ended, so a quick exit ends the wait long
  // before the 5 seconds are over.
  while (running() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGKILL cannot be caught or ignored, so the blocking wait after it comes to an end.
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// With WNOHANG, waitpid gives 0 while the child lives. Any other answer means it was reaped or
// cannot be waited for; the id is then forgotten, so later calls return false without asking
// again.
bool BackgroundProgram::running() {
  if (pid_ < 0) return false;
  if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

void MakeSshKey(const fs::path& key) {
  requireProgram("/usr/bin/ssh-keygen");
  auto r = RunProgram("/usr/bin/ssh-keygen",
                      {"-q", "-t", "ed25519", "-N", "", "-C", "orvctl-test", "-f", key.string()},
                      {.timeout = std::chrono::seconds(20)});
  // A run that exceeds its 20 seconds has exit code -1 and so throws as well.
  if (r.exit_code != 0) throw std::runtime_error("ssh-keygen failed: " + r.out + r.err);
}

SshServer::SshServer() : user_(currentUser()) {
  requireProgram("/usr/sbin/sshd");
  MakeSshKey(dir_.path() / "host_key");
  MakeSshKey(client_key());
  // The client's public key is the whole list of accepted keys, so no other key can log in.
  fs::copy_file(dir_.path() / "client_key.pub", dir_.path() / "authorized_keys");
  if (::geteuid() == 0) {
    // sshd started by root insists on its privilege separation folder, which only the init
    // system's unit of the ssh service makes.
    ::mkdir("/run/sshd", 0755);
  }
  // The port is picked before sshd starts because the configuration has to name it.
  port_ = FreePort();
  // Temporary folders may be writable by others: StrictModes would refuse the key files there.
  dir_.Write("sshd_config", fmt::format(R"(ListenAddress 127.0.0.1
Port {}
HostKey {}
AuthorizedKeysFile {}
PidFile none
StrictModes no
UsePAM no
PermitRootLogin prohibit-password
PubkeyAuthentication yes
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
LogLevel VERBOSE
)",
                                        port_, (dir_.path() / "host_key").string(),
                                        (dir_.path() / "authorized_keys").string()));
  // "-D" keeps sshd in the foreground: if it detached, the process watched here would end at once
  // and look like a failed start. "-e" sends its messages to standard error, and so into the file
  // that Log() reads.
  sshd_ = std::make_unique<BackgroundProgram>(
      "/usr/sbin/sshd",
      std::vector<std::string>{"-D", "-e", "-f", (dir_.path() / "sshd_config").string()},
      std::map<std::string, std::string>{}, dir_.path() / "sshd.log");
  const auto deadline = Clock::now() + kStartLimit;
  while (!accepts(port_)) {
    // Checking running() reports a rejected configuration at once instead of after the full 10
    // seconds.
    if (!sshd_->running() || Clock::now() > deadline) {
      throw std::runtime_error("sshd did not start: " + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Members go in reverse order of declaration, so sshd is ended before the folder with its keys and
// log is destroyed.
SshServer::~SshServer() = default;

std::string SshServer::KnownHostsLine() const {
  std::string key = ReadFile(dir_.path() / "host_key.pub");
  // "<type> <base64> <comment>": the comment is left out.
  key = key.substr(0, key.rfind(' '));
  return fmt::format("[127.0.0.1]:{} {}\n", port_, key);
}

std::string SshServer::Log() const { return ReadFile(dir_.path() / "sshd.log"); }

SshAgent::SshAgent() {
  requireProgram("/usr/bin/ssh-agent");
  // "-D" again keeps the agent in the foreground, so that its process can be watched and ended;
  // "-a" fixes the socket path, which the loop below waits for.
  agent_ = std::make_unique<BackgroundProgram>(
      "/usr/bin/ssh-agent", std::vector<std::string>{"-D", "-a", socket()},
      std::map<std::string, std::string>{}, dir_.path() / "agent.log");
  const auto deadline = Clock::now() + kStartLimit;
  while (!fs::exists(socket())) {
    if (!agent_->running() || Clock::now() > deadline) {
      throw std::runtime_error("ssh-agent did not start: " + ReadFile(dir_.path() / "agent.log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Const because the key goes to the agent process and no member changes. The key must need no
// passphrase, as nothing here supplies one.
void SshAgent::Add(const fs::path& key) const {
  auto r = RunProgram("/usr/bin/ssh-add", {"-q", key.string()},
                      {.env = {{"SSH_AUTH_SOCK", socket()}}, .timeout = std::chrono::seconds(20)});
  if (r.exit_code != 0) throw std::runtime_error("ssh-add failed: " + r.out + r.err);
}

}  // namespace orvctl::testing
