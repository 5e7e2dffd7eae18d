#pragma once

#include <filesystem>
#include <string>

#include "tests/support/fake_service.h"
#include "tests/support/temp_dir.h"

namespace orvctl::testing {

// A certificate authority of its own, made with openssl when constructed, and a server
// certificate it signed for 127.0.0.1 and localhost. Throws when openssl fails.
class TestAuthority {
 public:
  TestAuthority();

  // The authority's certificate (PEM), to be trusted through SSL_CERT_FILE.
  std::string ca_file() const { return (dir_.path() / "ca.pem").string(); }
  // A directory holding the authority's certificate under its subject hash, for SSL_CERT_DIR.
  std::string ca_dir() const { return (dir_.path() / "hashed").string(); }
  // The server's certificate and key.
  TlsFiles server() const {
    return {(dir_.path() / "server.pem").string(), (dir_.path() / "server.key").string()};
  }

 private:
  TempDir dir_;
};

}  // namespace orvctl::testing
