#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/support/temp_dir.h"

namespace orvctl::testing {

// A program started in the background, its output in `log`, ended (SIGTERM, then SIGKILL) and
// waited for when the object goes away.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env,
                    const std::filesystem::path& log);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Whether it is still running.
  bool running();

 private:
  pid_t pid_ = -1;
};

// OpenSSH's sshd on 127.0.0.1 at a free port, with a host key and one accepted client key made in
// a temporary folder, for logins as the user running the test (root in CI). Throws
// std::runtime_error with sshd's log when it cannot be started within a few seconds.
class SshServer {
 public:
  SshServer();
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  int port() const { return port_; }
  // The user the server accepts.
  const std::string& user() const { return user_; }
  // The private key that the server accepts.
  std::filesystem::path client_key() const { return dir_.path() / "client_key"; }
  // The line of a known_hosts file that names this server and its host key.
  std::string KnownHostsLine() const;
  // What sshd logged so far.
  std::string Log() const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::string user_;
  std::unique_ptr<BackgroundProgram> sshd_;
};

// An ssh-agent listening on a socket in a temporary folder, holding the keys given to Add.
class SshAgent {
 public:
  SshAgent();
  SshAgent(const SshAgent&) = delete;
  SshAgent& operator=(const SshAgent&) = delete;

  // The socket to name in SSH_AUTH_SOCK.
  std::string socket() const { return (dir_.path() / "agent.sock").string(); }
  // Adds the private key at `key`; throws std::runtime_error when ssh-add fails.
  void Add(const std::filesystem::path& key) const;

 private:
  TempDir dir_;
  std::unique_ptr<BackgroundProgram> agent_;
};

// Makes an ed25519 key pair without passphrase at `key` and `key`.pub; throws when ssh-keygen
// fails.
void MakeSshKey(const std::filesystem::path& key);

}  // namespace orvctl::testing
