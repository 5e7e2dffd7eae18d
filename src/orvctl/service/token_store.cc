/*
 * Keeps the five strings of a login as one JSON object in a file named auth and reads them back.
 * SaveTokens and LoadTokens both begin with getAuthFilePath, which also creates the directory, so
 * a load can create directories too. A save encodes the whole text first and then replaces the
 * file by a rename; a load reads the file to its end, parses it and decodes it into a TokenStore.
 * Failures come back as errors with the failed step in front.
 */
#include "orvctl/service/token_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/core.h>
#include <sys/stat.h>

namespace orvctl::service {

namespace {

// Takes the number as an argument so that callers can save errno before a cleanup call changes it.
std::string errnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Creates `dir` and its missing parents with mode 0755 (before the umask); existing
// directories are left alone.
Status makeDirectories(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    // Grows by one component a round: /home/u/.config is tried as /, /home, /home/u and
    // /home/u/.config. The root and the empty part left by a trailing slash need no directory of
    // their own.
    partial /= part;
    if (part.empty() || part == "/") continue;
    struct stat info {};
    // stat follows symbolic links, so a link to a directory counts as one.
    if (stat(partial.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        return Fail(fmt::format("mkdir {}: {}", partial.string(), errnoText(ENOTDIR)));
      }
      continue;
    }
    // EEXIST is no failure, because another process may have created the directory since the stat
    // above.
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      return Fail(fmt::format("mkdir {}: {}", partial.string(), errnoText(errno)));
    }
  }
  return Ok();
}

// Writes `content` to a private temporary file beside `path`, flushes it to the disk and renames
// it over `path`. A crash, a full disk or a concurrent run therefore never leaves a truncated
// auth file: readers see the old content or the new one. The temporary file is created with
// mode 0600 and removed on every failure.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::path dir = path.parent_path();
  // The temporary file lies in the same directory because rename cannot cross file systems. For
  // the path auth the pattern is auth.tmp-XXXXXX; mkostemp overwrites the X's in place, so from
  // then on pattern holds the real name that the cleanup and the rename need.
  std::string pattern = ((dir.empty() ? std::filesystem::path(".") : dir) /
                         (path.filename().string() + ".tmp-XXXXXX"))
                            .string();
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return Fail(fmt::format("open {}: {}", pattern, errnoText(errno)));
  // The error number is passed by value, so it is read before close and unlink can change errno.
  auto fail = [&](std::string_view op, int error) {
    if (fd >= 0) close(fd);
    unlink(pattern.c_str());
    return Fail(fmt::format("{} {}: {}", op, pattern, errnoText(error)));
  };
  if (fchmod(fd, 0600) != 0) return fail("chmod", errno);
  size_t written = 0;
  // write may take less than it was offered: if 200 of 300 bytes are taken, the next round offers
  // the 100 from offset 200. An interrupted call has written nothing and is simply repeated.
  while (written < content.size()) {
    ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write", errno);
    written += static_cast<size_t>(n);
  }
  // The data must be on the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (fsync(fd) != 0) return fail("sync", errno);
  int closed = close(fd);
  // Marks the descriptor as gone, so that fail does not close it a second time.
  fd = -1;
  if (closed != 0) return fail("close", errno);
  if (rename(pattern.c_str(), path.c_str()) != 0) {
    int error = errno;
    unlink(pattern.c_str());
    return Fail(fmt::format("rename {} {}: {}", pattern, path.string(), errnoText(error)));
  }
  // Make the rename itself durable; a failure here loses nothing that is not already on disk.
  int dir_fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return Ok();
}

}  // namespace

// The keys must stay the same as in from_json, which reads back what is written here.
void to_json(Json& j, const TokenStore& v) {
  j = Json::object();
  WriteField(j, "access_token", v.access_token);
  WriteField(j, "refresh_token", v.refresh_token);
  WriteField(j, "user_token", v.user_token);
  WriteField(j, "user_org", v.user_org);
  WriteField(j, "api_url", v.api_url);
}

void from_json(const Json& j, TokenStore& v) {
  // A null leaves v as it was and is not an error.
  if (j.is_null()) return;
  ExpectObject(j);
  ReadField(j, "access_token", v.access_token);
  ReadField(j, "refresh_token", v.refresh_token);
  ReadField(j, "user_token", v.user_token);
  ReadField(j, "user_org", v.user_org);
  ReadField(j, "api_url", v.api_url);
}

Result<std::filesystem::path> getAuthFilePath(const base::Env& env) {
  std::string base = env.Getenv("XDG_CONFIG_HOME");
  if (base.empty()) base = env.Getenv("HOME");
  std::filesystem::path dir = std::filesystem::path(base) / ".config" / "orvctl";
  if (auto made = makeDirectories(dir); !made) {
    return FailWrap("failed to create config directory", made.error());
  }
  return dir / "auth";
}

Status SaveTokens(const base::Env& env, std::string_view access_token,
                  std::string_view refresh_token, std::string_view user_token,
                  std::string_view user_org, std::string_view api_url) {
  auto path = getAuthFilePath(env);
  if (!path) return Fail(path.error());
  // The strings are matched to the fields by position and all have the same type, so the compiler
  // would not notice two of them swapped.
  TokenStore store{std::string(access_token), std::string(refresh_token), std::string(user_token),
                   std::string(user_org), std::string(api_url)};
  // Encoding comes before any write, so a failure here leaves an existing auth file untouched.
  auto text = EncodeJson(store, 2);
  if (!text) return FailWrap("failed to marshal tokens", text.error());
  if (auto written = writeFileAtomically(*path, *text); !written) {
    return FailWrap("failed to write auth file", written.error());
  }
  return Ok();
}

Result<TokenStore> LoadTokens(const base::Env& env) {
  auto path = getAuthFilePath(env);
  if (!path) return Fail(path.error());
  int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // getAuthFilePath has just made sure of the directory, so a missing entry here means that the
    // file itself is absent: no login has been saved. Other errors keep their cause.
    if (errno == ENOENT) return Fail("not logged in");
    return FailWrap("failed to read auth file",
                    Error(fmt::format("open {}: {}", path->string(), errnoText(errno))));
  }
  std::string content;
  char buffer[4096];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, as close may change errno.
      int error = errno;
      close(fd);
      return FailWrap("failed to read auth file",
                      Error(fmt::format("read {}: {}", path->string(), errnoText(error))));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  auto parsed = ParseJsonDocument(content);
  if (!parsed) return FailWrap("failed to parse auth file", parsed.error());
  // Decoded into a local object, so a failure halfway hands the caller an error and no partly
  // filled store.
  TokenStore store;
  if (auto decoded = FromJson(*parsed, store); !decoded) {
    return FailWrap("failed to parse auth file", decoded.error());
  }
  return store;
}

}  // namespace orvctl::service
