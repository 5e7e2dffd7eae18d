#include "orvctl/cli/main.h"

#include <string>
#include <vector>

#include "orvctl/base/color.h"
#include "orvctl/base/env.h"
#include "orvctl/cli/banner.h"
#include "orvctl/cli/command_tree.h"
#include "orvctl/cli/parser.h"

namespace orvctl::cli {

namespace {
constexpr int kUsageErrorStatus = 80;
constexpr int kPrecheckErrorStatus = 1;
}  // namespace

int Main(int argc, char** argv) {
  auto& env = base::SystemEnv();

  PrintBanner(env);

  CLI cli;
  Program program = BuildProgram(env, cli);
  std::vector<std::string> args(argv + 1, argv + argc);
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
    base::PrintColored(env, base::Color::kRed, ok.error().message());
  }
  return 0;
}

}  // namespace orvctl::cli
