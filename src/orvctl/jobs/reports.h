#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvctl/api/records.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::jobs {

// The most of a step's logs (and of an error text) a JUnit report holds: the end of a longer
// one, where a failure shows.
inline constexpr std::size_t kJunitTextLimit = std::size_t{1} << 20;

// `request` as JUnit XML for test report readers (Jenkins, GitLab, junitparser): one
// <testsuite> named after the workflow, one <testcase> per job (`name` the test's name,
// `classname` "<workflow>.<device label>", `time` in seconds when known). A failed job holds a
// <failure>, an erred one an <error>, whose message names the failing stage and step with the
// step's error text and whose body holds the step's logs, each cut to kJunitTextLimit; a job that
// has no final status holds a <skipped> naming its status.
std::string RenderJunit(const api::JobRequest& request, std::string_view workflow_name);

// Writes, below `dir` (created when missing), a folder per job with a folder per stage holding
// each step's logs ("<n>-<step>.log"), error text ("<n>-<step>.error.txt") and decoded picture
// ("<n>-<step>.png", ".jpg" or ".bin" by its first bytes), and the job's own error text
// ("error.txt"); folders are "<n>-<job test name>" and "<n>-<stage name>", numbered from 1 in the
// record's order, with every byte outside [A-Za-z0-9._+-] of a name written as "_". Nothing is
// written outside `dir`: no element below it may be a symbolic link. Returns how many files were
// written; fails with the file helpers' errors.
Result<std::size_t> SaveJobFiles(const api::JobRequest& request, const std::filesystem::path& dir);

// The extension for an image by its first bytes: ".png", ".jpg", else ".bin".
std::string_view PictureExtension(std::string_view data);

// A Markdown table of the jobs (test, device, status, duration) under a heading naming the
// request, as GitHub shows a job's step summary. Text from the service is escaped so that it
// renders as text.
std::string RenderStepSummary(const api::JobRequest& request, std::string_view workflow_name);

// Appends RenderStepSummary to the file that GITHUB_STEP_SUMMARY names; nothing without it.
// Fails with "failed to write the step summary: <cause>".
Status AppendStepSummary(const base::Env& env, const api::JobRequest& request,
                         std::string_view workflow_name);

}  // namespace orvctl::jobs
