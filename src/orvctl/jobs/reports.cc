/*
 * Turns the record of a job request into what people and CI systems read: a JUnit document, a tree
 * of files and a Markdown table. The two renderers only build text from the record, while
 * SaveJobFiles and AppendStepSummary write to disk and pass on the file helpers' errors. The
 * outputs share rawJobName for a job's title, and text from the service goes through the escaping
 * that fits its target: XmlEscape, safeName or markdownCell. No call depends on an earlier one, so
 * the outputs can be made in any order.
 */
#include "orvctl/jobs/reports.h"

#include <vector>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/strings.h"
#include "orvctl/base/utf8.h"
#include "orvctl/base/xml.h"
#include "orvctl/jobs/job_status.h"
#include "orvctl/jobs/job_text.h"

namespace orvctl::jobs {

namespace fs = std::filesystem;

namespace {

using base::XmlEscape;
using base::XmlPlace;

// The view points into `bytes`, so the record must outlive it. An absent value and an empty one
// both give an empty view, and callers treat them alike.
std::string_view bytesText(const api::Bytes& bytes) {
  return bytes.value ? std::string_view(*bytes.value) : std::string_view();
}

// The end of `text` when it is longer than kJunitTextLimit, from a character's start, after a
// line that tells how much was left out.
std::string cutForJunit(std::string_view text) {
  if (text.size() <= kJunitTextLimit) return std::string(text);
  // The cut can fall inside a multi-byte character, so the start moves forward past continuation
  // bytes. The kept tail is then a little shorter than the limit, and the count in the notice
  // includes the skipped bytes.
  std::size_t start = text.size() - kJunitTextLimit;
  while (start < text.size() && base::IsUtf8Continuation(text[start])) ++start;
  return fmt::format("[the first {} bytes are left out]\n", start) +
         std::string(text.substr(start));
}

// The test's name as it is, or "job <id>".
std::string rawJobName(const api::Job& job) {
  if (job.test && !job.test->name.empty()) return job.test->name;
  return fmt::format("job {}", job.id.String());
}

// Where and why a failed or erred job failed, in one line of text from the service.
std::string failureMessage(const api::Job& job, const FailingStep& failing) {
  // The first text that is not empty wins: the step's error, then the job's, then the bare status,
  // so the message always says something.
  std::string why;
  if (failing.step != nullptr) why = std::string(bytesText(failing.step->error));
  if (why.empty()) why = job.error;
  if (why.empty()) why = fmt::format("status {}", job.status);
  // A step is expected to come with its stage, whose name is read here without a check of its own.
  if (failing.step != nullptr) {
    return fmt::format("stage {}, step {}: {}", failing.stage->name, failing.step->name, why);
  }
  if (failing.stage != nullptr) return fmt::format("stage {}: {}", failing.stage->name, why);
  return why;
}

// Milliseconds are kept and zeros padded: 1.25 s gives "1.250".
std::string secondsText(std::chrono::nanoseconds duration) {
  return fmt::format("{:.3f}", std::chrono::duration<double>(duration).count());
}

// A name from the service as one element of a path: bytes outside [A-Za-z0-9._+-] as "_", at
// most 64 bytes, "unnamed" for none.
std::string safeName(std::string_view name) {
  std::string out;
  // The limit counts bytes of the name, and a character of several bytes becomes as many
  // underscores. Dots stay, so ".." passes through unchanged; the number that numbered() puts in
  // front keeps it from being a path element that climbs.
  for (char c : name.substr(0, 64)) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '_' || c == '+' || c == '-';
    out += plain ? c : '_';
  }
  return out.empty() ? "unnamed" : out;
}

// "<n>-<name>" with n counted from 1 and padded to the digits of `count`.
std::string numbered(std::size_t index, std::size_t count, std::string_view name) {
  // The nested braces take the width from the second argument. With 12 entries the first is
  // "01-boot", so names sort in the record's order, and the number keeps entries of equal name
  // apart.
  return fmt::format("{:0{}}-{}", index + 1, std::to_string(count).size(), safeName(name));
}

// `text` as a cell of a Markdown table that renders as the text: controls shown, lines joined,
// and the characters of Markdown and HTML markup escaped.
std::string markdownCell(std::string_view text) {
  std::string out;
  for (char c : base::ShowControls(text)) {
    switch (c) {
      case '\n':
      case '\r':
      case '\t':
        out += ' ';
        break;
      // The ampersand is escaped too, so a text that already holds "&lt;" shows as those four
      // characters and not as "<".
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // A bare "|" would end the cell and shift the columns after it: "arm|1" becomes "arm\|1".
      case '\\':
      case '|':
      case '*':
      case '_':
      case '`':
      case '[':
      case ']':
      case '~':
      case '#':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string RenderJunit(const api::JobRequest& request, std::string_view workflow_name) {
  std::size_t failures = 0, errors = 0, skipped = 0;
  std::chrono::nanoseconds total{0};
  std::string cases;
  // Escaped once, as the same text goes into every classname and into the suite's name.
  const std::string suite = XmlEscape(workflow_name, XmlPlace::kAttribute);
  // Stands in for an absent job list, so that the loop simply runs zero times.
  static const std::vector<api::Job> kNoJobs;
  for (const auto& job : request.jobs ? *request.jobs : kNoJobs) {
    cases += fmt::format("    <testcase name=\"{}\" classname=\"{}.{}\"",
                         XmlEscape(rawJobName(job), XmlPlace::kAttribute), suite,
                         XmlEscape(job.label, XmlPlace::kAttribute));
    // A job without a known duration gets no time attribute and adds nothing to the total. The
    // total sums the jobs' durations and is not the time that passed: 1.25 s and 2 s give "3.250".
    if (auto ran = JobDuration(job)) {
      total += *ran;
      cases += fmt::format(" time=\"{}\"", secondsText(*ran));
    }
    StatusClass status = ClassifyStatus(job.status);
    if (status == StatusClass::kPassed) {
      cases += "/>\n";
      continue;
    }
    // Whatever is neither passed, failed nor an error counts as skipped, so a status that is still
    // open does not turn the report red.
    if (status != StatusClass::kFailed && status != StatusClass::kError) {
      ++skipped;
      cases += fmt::format(">\n      <skipped message=\"{}\"/>\n    </testcase>\n",
                           XmlEscape(fmt::format("status {}", job.status), XmlPlace::kAttribute));
      continue;
    }
    bool failed = status == StatusClass::kFailed;
    (failed ? failures : errors) += 1;
    FailingStep failing = FindFailingStep(job);
    // Without a failing step, or without logs in it, the body falls back on the job's error text
    // below. Cutting comes before escaping, so that no entity is split; the escaped text may
    // therefore exceed the limit.
    std::string_view logs = failing.step != nullptr ? bytesText(failing.step->logs) : "";
    cases += fmt::format(
        ">\n      <{0} message=\"{1}\" type=\"{2}\">{3}</{0}>\n    </testcase>\n",
        failed ? "failure" : "error",
        XmlEscape(cutForJunit(failureMessage(job, failing)), XmlPlace::kAttribute),
        XmlEscape(job.status, XmlPlace::kAttribute),
        XmlEscape(cutForJunit(logs.empty() ? std::string_view(job.error) : logs), XmlPlace::kText));
  }
  std::size_t tests = request.jobs ? request.jobs->size() : 0;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Written after the loop because the opening tags carry the totals that the loop counts.
  out += fmt::format(
      "<testsuites name=\"orvctl\" tests=\"{}\" failures=\"{}\" errors=\"{}\" time=\"{}\">\n",
      tests, failures, errors, secondsText(total));
  out += fmt::format(
      "  <testsuite name=\"{}\" tests=\"{}\" failures=\"{}\" errors=\"{}\" skipped=\"{}\" "
      "time=\"{}\">\n",
      suite, tests, failures, errors, skipped, secondsText(total));
  out += cases;
  out += "  </testsuite>\n</testsuites>\n";
  return out;
}

std::string_view PictureExtension(std::string_view data) {
  // The whole eight-byte signature must match; data that stops after "PNG" is ".bin".
  if (data.starts_with("\x89PNG\r\n\x1a\n")) return ".png";
  if (data.starts_with("\xFF\xD8\xFF")) return ".jpg";
  return ".bin";
}

Result<std::size_t> SaveJobFiles(const api::JobRequest& request, const fs::path& dir) {
  if (auto made = base::MakeDirectories(dir); !made) return Fail(made.error());
  std::size_t written = 0;
  // Empty content leaves no file and is not counted. On a failure the files written before it
  // stay, but their number is not returned.
  auto write = [&](const fs::path& file, std::string_view content) -> Status {
    if (content.empty()) return Ok();
    if (auto status = base::WriteFileBelow(dir, file, content); !status) return status;
    ++written;
    return Ok();
  };
  if (!request.jobs) return written;
  const auto& jobs = *request.jobs;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const api::Job& job = jobs[i];
    // The folder is made even for a job that has nothing to save.
    fs::path job_dir = dir / numbered(i, jobs.size(), rawJobName(job));
    if (auto made = base::MakeDirectoriesBelow(dir, job_dir); !made) return Fail(made.error());
    // Cannot clash with a stage's folder, since those names begin with a digit.
    if (auto saved = write(job_dir / "error.txt", job.error); !saved) return Fail(saved.error());
    if (!job.stages) continue;
    const auto& stages = *job.stages;
    for (std::size_t j = 0; j < stages.size(); ++j) {
      fs::path stage_dir = job_dir / numbered(j, stages.size(), stages[j].name);
      if (auto made = base::MakeDirectoriesBelow(dir, stage_dir); !made) {
        return Fail(made.error());
      }
      if (!stages[j].steps) continue;
      const auto& steps = *stages[j].steps;
      for (std::size_t k = 0; k < steps.size(); ++k) {
        const api::Step& step = steps[k];
        std::string stem = numbered(k, steps.size(), step.name);
        std::string_view picture = bytesText(step.picture.data);
        // The three suffixes differ, so one step's files cannot overwrite each other. An absent
        // picture gets ".bin" here, but write() drops it for being empty.
        for (auto [suffix, content] :
             {std::pair<std::string_view, std::string_view>{".log", bytesText(step.logs)},
              {".error.txt", bytesText(step.error)},
              {PictureExtension(picture), picture}}) {
          if (auto saved = write(stage_dir / (stem + std::string(suffix)), content); !saved) {
            return Fail(saved.error());
          }
        }
      }
    }
  }
  return written;
}

std::string RenderStepSummary(const api::JobRequest& request, std::string_view workflow_name) {
  std::string out = fmt::format("### Job request {} of workflow {}: {}\n\n", request.id.String(),
                                markdownCell(workflow_name), markdownCell(request.status));
  // The blank line at the end, here and after the table, keeps text appended later from joining
  // this block.
  if (!request.jobs || request.jobs->empty()) return out + "No jobs.\n\n";
  out += "| Test | Device | Status | Duration |\n| --- | --- | --- | --- |\n";
  for (const auto& job : *request.jobs) {
    out += fmt::format("| {} | {} | {} | {} |\n", markdownCell(rawJobName(job)),
                       markdownCell(job.label), markdownCell(job.status),
                       markdownCell(ShownDuration(job)));
  }
  return out + "\n";
}

Status AppendStepSummary(const base::Env& env, const api::JobRequest& request,
                         std::string_view workflow_name) {
  // A variable set to the empty string counts as unset.
  std::string path = env.Getenv("GITHUB_STEP_SUMMARY");
  if (path.empty()) return Ok();
  if (auto appended = base::AppendFile(path, RenderStepSummary(request, workflow_name));
      !appended) {
    return FailWrap("failed to write the step summary", appended.error());
  }
  return Ok();
}

}  // namespace orvctl::jobs
