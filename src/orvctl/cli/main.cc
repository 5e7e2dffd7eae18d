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
#include "orvctl/service/authorization.h"
#include "orvctl/service/curl_client.h"

namespace orvctl::cli {

namespace {

// Whether the command line asks for JSON output. Decided before the banner, which such a run
// must not print: standard output then holds one JSON document and nothing else.
bool wantsJson(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--") break;
    if (arg == "--json" || arg.starts_with("--json=")) return true;
  }
  return false;
}

int statusOf(const Error& error) {
  return error.kind() == ErrorKind::kNoLogin ? kNoLoginStatus : kFailureStatus;
}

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
    const std::string next = i + 1 < args.size() ? args[i + 1] : "";
    std::string value;
    bool output = false;
    if (word == "--format" || word == "--output") {
      value = next;
      output = word == "--output";
    } else if (word.starts_with("--format=") || word.starts_with("--output=")) {
      value = word.substr(9);
      output = word.starts_with("--output=");
    } else if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
      // A group of short flags ("-F json", "-vFjson"): -F or -o takes the rest of the word, or
      // the next word when nothing follows it.
      std::size_t at = word.find_first_of("Fo", 1);
      if (at == std::string::npos) continue;
      value = at + 1 < word.size() ? word.substr(at + 1) : next;
      output = word[at] == 'o';
    } else {
      continue;
    }
    // A file named for the report leaves standard output to the text; "-" is standard output.
    if (output) {
      if (value != workspace::kStandardOutput) return false;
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

  if (auto note = service::EnvironmentTokenNote(env); !note.empty()) {
    *env.err << note;
    env.err->flush();
  }
  // A JSON document or a validate report on standard output is the only thing there: no banner,
  // no colour, and errors go to standard error.
  const bool json = wantsJson(args) || ReportOnStandardOutput(args);
  if (json) env.color = false;
  if (!json) PrintBanner(env);

  CLI cli;
  Program program = BuildProgram(env, cli);
  ParseResult parsed = Parse(env, program, args);
  switch (parsed.status) {
    case ParseStatus::kHelp:
      return kSuccessStatus;
    case ParseStatus::kUsageError:
      return kUsageErrorStatus;
    case ParseStatus::kPrecheckError:
      return kPrecheckErrorStatus;
    case ParseStatus::kRun:
      break;
  }
  auto ok = parsed.selected->run();
  if (ok) return kSuccessStatus;
  if (ok.error().kind() != ErrorKind::kReported) {
    if (json) {
      // Standard output holds the JSON document alone; the error goes beside it, uncoloured.
      *env.err << base::ShowControls(ok.error().message());
      if (!ok.error().message().ends_with('\n')) *env.err << '\n';
      env.err->flush();
    } else {
      // An error may quote the service or a repository: controls in it are shown, not obeyed.
      base::PrintColored(env, base::Color::kRed, base::ShowControls(ok.error().message()));
    }
  }
  return statusOf(ok.error());
}

int Main(int argc, char** argv) {
  auto& env = base::SystemEnv();
  env.http = service::NewCurlClient(service::CurlSettingsFromEnv(env));
  return Run(env, std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace orvctl::cli
