#include "orvctl/workspace/validate_cmd.h"

#include <filesystem>
#include <optional>

#include "orvctl/workspace/initialized.h"
#include "orvctl/workspace/validate.h"

namespace orvctl::workspace {

Status ValidateCmd::BeforeResolve(const base::Env& env) const {
  // The working directory decides, whatever path is given.
  auto cwd = env.working_dir();
  if (!cwd) return FailWrap("failed to get current directory", cwd.error());
  return checkIfDirectoryIsInitialized(env, *cwd);
}

Status ValidateCmd::Run(const base::Env& env) const {
  auto report_format = ParseReportFormat(format);
  if (!report_format) return FailWrap("validation failed", report_format.error());
  // An empty name names no file: refused, rather than taken for standard output.
  if (output.empty()) {
    return Fail("validation failed: --output needs the name of a file (\"-\" for standard output)");
  }
  std::optional<std::filesystem::path> file;
  if (output != kStandardOutput) file = output;
  if (*report_format == ReportFormat::kText && file) {
    return Fail("validation failed: --output takes the report of a --format other than text");
  }
  ValidateOptions options{.paths = paths, .format = *report_format, .output = file};
  auto valid = ValidatePaths(env, options);
  if (!valid) return FailWrap("validation failed", valid.error());
  // Each invalid document has been reported already.
  if (!*valid) return Fail(Error("invalid documents", ErrorKind::kReported));
  return Ok();
}

}  // namespace orvctl::workspace
