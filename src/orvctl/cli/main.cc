#include "orvctl/cli/main.h"

#include <ostream>
#include <string>
#include <vector>

#include "orvctl/base/color.h"
#include "orvctl/base/env.h"
#include "orvctl/base/strings.h"
#include "orvctl/cli/banner.h"
#include "orvctl/cli/command_tree.h"
#include "orvctl/cli/parser.h"
#include "orvctl/schema/schema_set.h"
#include "orvctl/service/curl_client.h"

namespace orvctl::cli {

namespace {

// Whether the command line asks `validate` for a report on standard output, which must then be
// the only thing there: no banner. Read from the words before parsing, since the banner comes
// first; a command line that does not parse shows its error with the banner as usual.
bool ReportOnStandardOutput(const std::vector<std::string>& args) {
  bool validate = false;
  bool report = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (!validate) {
      if (word == "validate" || word == "v") validate = true;
      if (!word.starts_with("-")) {
        if (!validate) return false;
      }
      continue;
    }
    std::string value;
    if (word == "--format" || word == "-F") {
      value = i + 1 < args.size() ? args[i + 1] : "";
    } else if (word.starts_with("--format=")) {
      value = word.substr(9);
    } else if (word.starts_with("-F")) {
      value = word.substr(2);
    } else if (word == "--output" || word == "-o" || word.starts_with("--output=") ||
               (word.starts_with("-o") && !word.starts_with("--"))) {
      return false;
    } else {
      continue;
    }
    report = value != "text";
  }
  return validate && report;
}

}  // namespace

int Run(base::Env& env, const std::vector<std::string>& args) {
  // The carried schema set is compiled before anything is printed; with an intact set this
  // cannot fail, and a broken build must not get as far as running a command.
  if (auto loaded = schema::LoadSchemaSet(); !loaded) {
    *env.err << loaded.error().message() << "\n";
    return kStartupErrorStatus;
  }

  if (!ReportOnStandardOutput(args)) PrintBanner(env);

  CLI cli;
  Program program = BuildProgram(env, cli);
  ParseResult parsed = Parse(env, program, args);
  switch (parsed.status) {
    case ParseStatus::kHelp:
      return 0;
    case ParseStatus::kUsageError:
      return kUsageErrorStatus;
    case ParseStatus::kPrecheckError:
      return kPrecheckErrorStatus;
    case ParseStatus::kRun:
      break;
  }
  if (auto ok = parsed.selected->run(); !ok) {
    // An error may quote the service or a repository: controls in it are shown, not obeyed.
    base::PrintColored(env, base::Color::kRed, base::ShowControls(ok.error().message()));
  }
  return 0;
}

int Main(int argc, char** argv) {
  auto& env = base::SystemEnv();
  env.http = service::NewCurlClient(service::CurlSettingsFromEnv(env));
  return Run(env, std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace orvctl::cli
