#include "orvctl/git/libgit2.h"

#include <string>

#if defined(__SANITIZE_ADDRESS__)
// libgit2 1.5 does not free the pcre2 match data of its configuration regexes; those leaks are
// the library's, not ours, and would drown every report of LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpcre2-8.so\n"; }
// Without this, a run that matched the suppression prints its summary on standard error, which
// tests compare byte for byte.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace orvctl::git {

void EnsureLibgit2() {
  // libgit2 keeps a reference count; one count held for the life of the process is enough.
  static const int initialised = git_libgit2_init();
  (void)initialised;
}

Error LastGitError(int code) {
  const git_error* error = git_error_last();
  if (error != nullptr && error->message != nullptr && error->message[0] != '\0') {
    return Error(error->message);
  }
  return Error("libgit2 error " + std::to_string(code));
}

std::string OidToHex(const git_oid& oid) {
  char hex[GIT_OID_HEXSZ + 1] = {};
  git_oid_tostr(hex, sizeof hex, &oid);
  return std::string(hex);
}

}  // namespace orvctl::git
