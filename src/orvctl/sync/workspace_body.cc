/*
 * Builds the upload as it is read, not beforehand. Read passes the caller's buffer to the
 * multipart writer, which gets each further part through the part source set in the constructor,
 * addNextPart. That method walks the directory tree with an explicit stack and keeps its position
 * there between calls, so one body describes a single pass over the workspace. File contents are
 * read later, through the WorkspaceFile given to the writer, and failures of the walk and of the
 * files carry the same "failed packaging directory" prefix.
 */
#include "orvctl/sync/workspace_body.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <system_error>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/http/body_readers.h"
#include "orvctl/workspace/layout.h"

namespace orvctl::sync {

namespace fs = std::filesystem;

namespace {

Error packaging(Error cause) { return Wrap("failed packaging directory", std::move(cause)); }

// Streams one workspace file into its part. The file is opened when its part is first read; a
// file that ends before the size it had when opened fails (in FileReader) instead of sending a
// short part that would look complete.
class WorkspaceFile : public base::BodyReader {
 public:
  // `path` is the one opened; `shown` is kept in path_ for messages alone, so path_ must not be
  // used to reach the file.
  WorkspaceFile(const fs::path& path, fs::path shown) : path_(std::move(shown)), file_(path) {}

  Result<std::size_t> Read(std::span<char> buffer) override {
    if (!opened_) {
      if (auto open = file_.Open(); !open) {
        return Fail(
            packaging(Wrap(fmt::format("failed to open file {}", path_.string()), open.error())));
      }
      opened_ = true;
    }
    auto read = file_.Read(buffer);
    if (!read) return Fail(packaging(copyError(read.error())));
    return *read;
  }

 private:
  Error copyError(Error cause) const {
    return Wrap(fmt::format("error copying file {}", path_.string()), std::move(cause));
  }

  fs::path path_;
  http::FileReader file_;
  bool opened_ = false;
};

}  // namespace

WorkspaceBody::WorkspaceBody(const base::Env& env, fs::path workspace, fs::path shown)
    : env_(env), workspace_(std::move(workspace)), shown_(std::move(shown)), writer_(env) {
  // The callback captures `this`, so the body must stay at one address while it is read: a moved
  // or copied body would hold a writer that still calls the old object.
  writer_.SetPartSource([this](http::MultipartWriter& writer) { return addNextPart(writer); });
}

Result<std::size_t> WorkspaceBody::Read(std::span<char> buffer) { return writer_.Read(buffer); }

// Joining an empty path would add a separator, so the workspace itself is returned as given: "ws"
// stays "ws" rather than "ws/". With "./ws" and "duts/a" the result is "ws/duts/a".
fs::path WorkspaceBody::shownPath(const fs::path& relative) const {
  return relative.empty() ? shown_ : (shown_ / relative).lexically_normal();
}

// Reads and sorts all names of one directory before pushing its level, so a directory that fails
// partway adds nothing to the stack.
Status WorkspaceBody::enter(const fs::path& relative) {
  fs::path dir = (workspace_ / relative).lexically_normal();
  std::string shown = shownPath(relative).string();
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return Fail(packaging(base::SystemError("open", shown, ec.value())));
  Level level{.relative = relative};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    level.names.push_back(it->path().filename().string());
  }
  // A failed increment turns the iterator into the end iterator, which ends the loop like a
  // finished listing; only `ec` tells the two apart.
  if (ec) return Fail(packaging(base::SystemError("readdir", shown, ec.value())));
  std::sort(level.names.begin(), level.names.end());
  stack_.push_back(std::move(level));
  return Ok();
}

void WorkspaceBody::printSkip(const std::string& line) const {
  if (progress_) progress_->Interrupt();
  *env_.out << line;
  env_.out->flush();
}

bool WorkspaceBody::wanted(const fs::path& relative) const {
  std::string text = relative.generic_string();
  switch (workspace::Place(text).upload) {
    case workspace::Upload::kUploaded:
      return true;
    case workspace::Upload::kSkippedWithNote:
      printSkip(
          fmt::format("Skipping {}: Invalid directory structure\n", base::ShowControls(text)));
      return false;
    case workspace::Upload::kLeftOut:
      return false;
  }
  return false;
}

Result<bool> WorkspaceBody::addNextPart(http::MultipartWriter& writer) {
  std::error_code ec;
  if (!started_) {
    started_ = true;
    // The workspace itself may be a symbolic link; the links below it are not followed.
    if (auto entered = enter(fs::path()); !entered) return Fail(entered.error());
    workspace_canonical_ = fs::weakly_canonical(workspace_, ec);
  }
  while (!stack_.empty()) {
    // This reference holds only until enter pushes another level, since growing the vector may
    // move its elements.
    Level& level = stack_.back();
    if (level.next == level.names.size()) {
      stack_.pop_back();
      continue;
    }
    // `next` advances before the entry is handled, so that when a subdirectory's level is popped
    // its parent goes on with the following name.
    fs::path relative = level.relative / level.names[level.next++];
    fs::path path = (workspace_ / relative).lexically_normal();
    fs::path shown = shownPath(relative);
    // The status is that of the entry itself: a link to a directory is not a directory here and
    // goes on to the checks for files below.
    auto status = fs::symlink_status(path, ec);
    if (ec) {
      return Fail(packaging(base::SystemError("lstat", shown, ec.value())));
    }
    if (fs::is_directory(status)) {
      if (auto entered = enter(relative); !entered) return Fail(entered.error());
      continue;
    }
    if (!wanted(relative)) continue;
    if (fs::is_symlink(status)) {
      // A link is uploaded with its target's bytes only when that target lies in the workspace:
      // a link that points elsewhere (into the home directory, say) must not upload that file.
      fs::path target = fs::weakly_canonical(path, ec);
      // Compares whole path components, not characters. For the workspace /r/ws, the target
      // /r/ws/duts/f matches up to the end of the workspace path, while /r/ws2/f stops at "ws" and
      // is skipped.
      auto [end, unused] = std::mismatch(workspace_canonical_.begin(), workspace_canonical_.end(),
                                         target.begin(), target.end());
      if (ec || end != workspace_canonical_.end()) {
        printSkip(fmt::format("Skipping {}: symbolic link points outside the workspace\n",
                              base::ShowControls(relative.generic_string())));
        continue;
      }
    }
    writer.AddFile("files", relative.generic_string(),
                   std::make_shared<WorkspaceFile>(path, shown));
    return true;
  }
  return false;
}

}  // namespace orvctl::sync
