/*
 * Drives the openssl program to fill dir_ with an authority, a server key and a certificate signed
 * by that authority. The order matters: signing reads the authority's files, the server's request
 * and the extension file, and the hashed copy needs the finished authority certificate. Any
 * failing openssl call throws and ends construction.
 */
#include "tests/support/test_authority.h"

#include <stdexcept>

#include "tests/support/run_orvctl.h"

namespace orvctl::testing {

namespace {

std::string openssl(const std::vector<std::string>& args) {
  auto r = RunProgram("/usr/bin/openssl", args, {});
  if (r.exit_code != 0) throw std::runtime_error("openssl failed: " + r.err);
  return r.out;
}

}  // namespace

TestAuthority::TestAuthority() {
  auto at = [this](const char* name) { return (dir_.path() / name).string(); };
  const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt",
                                           "ec_paramgen_curve:prime256v1", "-nodes"};
  auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // With -x509, req writes a self-signed certificate; the next call lacks it and so writes only a
  // signing request.
  openssl(
      with({"req", "-x509"}, with(ec_key, {"-keyout", at("ca.key"), "-out", at("ca.pem"), "-days",
                                           "2", "-subj", "/CN=orvctl test authority"})));
  openssl(with({"req"}, with(ec_key, {"-keyout", at("server.key"), "-out", at("server.csr"),
                                      "-subj", "/CN=127.0.0.1"})));
  // These are the names clients match the host against; the signing step reads them from here.
  dir_.Write("server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  openssl({"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
           "-CAcreateserial", "-out", at("server.pem"), "-days", "2", "-extfile",
           at("server.ext")});
  // OpenSSL looks in a certificate directory for <hash>.0, so the newline printed after the hash
  // must not end up in the file name.
  std::string hash = openssl({"x509", "-noout", "-subject_hash", "-in", at("ca.pem")});
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  dir_.Write("hashed/" + hash + ".0", ReadFile(at("ca.pem")));
}

}  // namespace orvctl::testing
