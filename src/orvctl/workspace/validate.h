#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"
#include "orvctl/workspace/checked.h"
#include "orvctl/workspace/validate_report.h"

namespace orvctl::workspace {

// Checks the documents at each path, in this order: a file by its name (one that is not named
// as a document is noted, not checked); a workspace directory (".orvane") folder by folder; a
// directory inside a workspace as the part of that workspace it is; any other directory as a
// tree, every workspace in it (and below it) in walk order. An empty path stands for the root of
// the working tree around the working directory. Walks go in name order, each directory before
// its contents, and follow no symbolic link below the path given. With `positions`, findings get
// their lines and columns. Up to `threads` documents are checked at once (0: as many as there are
// usable CPUs, at most 8); the outcome is the same for every count. The first path, directory or
// document that cannot be read ends the run: it is the outcome's failure.
Checked CheckPaths(const base::Env& env, const std::vector<std::string>& paths, bool positions,
                   unsigned threads = 0);

// What a validate run checks and how it reports.
struct ValidateOptions {
  // Files and directories, each checked as CheckPaths checks it, in this order; none stands for
  // the root of the working tree around the working directory.
  std::vector<std::string> paths;
  ReportFormat format = ReportFormat::kText;
  // With a format other than text: the file the report is written to, the text going to env.out
  // as usual. None: the report goes to env.out, and nothing else does.
  std::optional<std::filesystem::path> output;
  unsigned threads = 0;
};

// Checks the documents at every path and reports them. Gives whether every document checked was
// valid. Fails when the run could not be completed (after the text of what it checked), when it
// checked no document at all ("nothing under <path> is a workspace document: ..."), when the
// report cannot be written, or, before anything is written, when `output` is one of the
// documents of the run.
Result<bool> ValidatePaths(const base::Env& env, const ValidateOptions& options);

// The text run of one path, for people: ValidatePaths with only `path`; invalid documents are
// reported, not returned.
Status Validate(const base::Env& env, std::string_view path, unsigned threads = 0);

// Largest document validated; a bigger file is reported as invalid without being read.
inline constexpr std::size_t kMaxDocumentSize = std::size_t{4} * 1024 * 1024;

}  // namespace orvctl::workspace
