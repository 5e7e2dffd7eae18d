#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/base/progress.h"
#include "orvctl/http/multipart.h"

namespace orvctl::sync {

// The upload body of a workspace: a multipart/form-data body with one part "files" per document
// that the workspace layout uploads (workspace::Place), named by its path relative to the
// workspace. The directory is walked while the body is read (entries in name order, each
// directory before its contents, symbolic links not followed into directories) and each file is
// streamed, so memory use does not grow with the workspace. A document the layout skips with a
// note is passed over with "Skipping <path>: Invalid directory structure" on env.out. Any
// failure ends the body with "failed packaging directory: ..." and the path that failed.
class WorkspaceBody : public base::BodyReader {
 public:
  // `workspace` is read; `shown` is the same directory as the user named it, used in the paths
  // of messages.
  WorkspaceBody(const base::Env& env, std::filesystem::path workspace, std::filesystem::path shown);

  // "multipart/form-data; boundary=<boundary>".
  std::string ContentType() const { return writer_.FormDataContentType(); }
  // The progress line drawn while this body goes out, if any: it is blanked before a skip line
  // is printed, so that the two do not share a line of the terminal.
  void SetProgress(std::shared_ptr<base::ProgressLine> progress) {
    progress_ = std::move(progress);
  }
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  // One directory being walked: its path relative to the workspace and its sorted entry names.
  struct Level {
    std::filesystem::path relative;
    std::vector<std::string> names;
    size_t next = 0;
  };

  // Adds the part of the next uploaded file; false when the walk is done.
  Result<bool> addNextPart(http::MultipartWriter& writer);
  Status enter(const std::filesystem::path& relative);
  // The path of `relative` as messages show it: below the workspace as the user named it.
  std::filesystem::path shownPath(const std::filesystem::path& relative) const;
  // Whether the file at `relative` is uploaded (printing the skip line where the layout asks).
  bool wanted(const std::filesystem::path& relative) const;
  // Prints one "Skipping ..." line.
  void printSkip(const std::string& line) const;

  const base::Env& env_;
  std::filesystem::path workspace_;
  std::filesystem::path shown_;
  std::filesystem::path workspace_canonical_;
  http::MultipartWriter writer_;
  std::vector<Level> stack_;
  bool started_ = false;
  std::shared_ptr<base::ProgressLine> progress_;
};

}  // namespace orvctl::sync
