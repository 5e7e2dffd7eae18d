#pragma once

#include <git2.h>
// From libgit2 1.8 on, git_error_set_str is declared only among the headers for extensions.
#if LIBGIT2_VER_MAJOR > 1 || (LIBGIT2_VER_MAJOR == 1 && LIBGIT2_VER_MINOR >= 8)
#include <git2/sys/errors.h>
#endif

#include <memory>
#include <string>
#include <string_view>

#include "orvctl/base/error.h"

// The small adapter over libgit2 that the files of this folder share; nothing outside
// src/orvctl/git includes <git2.h>.
namespace orvctl::git {

// Initialises libgit2 once per process; safe to call before every use.
void EnsureLibgit2();

// The text of libgit2's last error for the failed call that returned `code`.
Error LastGitError(int code);

// Frees a libgit2 object with its own free function, for std::unique_ptr.
template <class T, void (*Free)(T*)>
struct GitDeleter {
  void operator()(T* object) const { Free(object); }
};

// Owners of the libgit2 objects used here.
using ReferencePtr = std::unique_ptr<git_reference, GitDeleter<git_reference, git_reference_free>>;
using RemotePtr = std::unique_ptr<git_remote, GitDeleter<git_remote, git_remote_free>>;
using CommitPtr = std::unique_ptr<git_commit, GitDeleter<git_commit, git_commit_free>>;
using ConfigPtr = std::unique_ptr<git_config, GitDeleter<git_config, git_config_free>>;
using StatusListPtr =
    std::unique_ptr<git_status_list, GitDeleter<git_status_list, git_status_list_free>>;
using ConfigIteratorPtr =
    std::unique_ptr<git_config_iterator, GitDeleter<git_config_iterator, git_config_iterator_free>>;
using OdbPtr = std::unique_ptr<git_odb, GitDeleter<git_odb, git_odb_free>>;

// The 40 lower-case hexadecimal digits of `oid`.
std::string OidToHex(const git_oid& oid);

}  // namespace orvctl::git
