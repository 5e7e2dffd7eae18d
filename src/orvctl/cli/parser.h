#pragma once

// A small declarative command-line parser. Its messages, exit statuses, default subcommands and
// help layout are part of orvctl's interface; general parsers (CLI11 among them) word their
// errors and order their checks differently, so we keep our own.

#include <string>
#include <string_view>
#include <vector>

#include "orvctl/base/command.h"
#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::cli {

using base::Arg;
using base::Binding;
using base::Command;
using base::Flag;
using base::ValueKind;

// The program: name, description and the root command (global flags and top-level commands).
struct Program {
  std::string name;
  std::string description;
  Command root;
};

enum class ParseStatus {
  kRun,         // the command at the end of `path` is to run (after its pre-checks)
  kHelp,        // `help` is to be printed; exit 0
  kUsageError,  // `help`, then `error` on the error line; exit 80
};

// What the words ask for. Parsing prints nothing and runs nothing: the caller prints what comes
// back, runs the pre-checks of `path` and then the command.
struct ParseResult {
  ParseStatus status = ParseStatus::kRun;
  // The commands from the root to the one reached.
  std::vector<const Command*> path;
  // kHelp and kUsageError: the help of the command reached.
  std::string help;
  // kUsageError: the message. kRun: a command-line error that stands once the pre-checks have
  // passed (a missing positional argument, a group without a subcommand); empty when none.
  std::string error;
};

// Parses `args` (without the program name) against `program`. The variables the flags and
// arguments of the path reached are bound to get their defaults and then the values given,
// whatever the outcome.
ParseResult Parse(const base::Env& env, const Program& program,
                  const std::vector<std::string>& args);

// The help of `program`, or of the command at the end of `path`.
std::string HelpFor(const Program& program, const std::vector<const Command*>& path);

// The error line of a command-line error: "<program>: error: <message>" and a line end, the
// message's trailing line ends dropped and its further lines indented under the first.
std::string ErrorLine(const Program& program, std::string_view message);

// Help of the whole program, or of the command at the end of `path` (root first).
std::string ProgramHelp(const Program& program);
std::string CommandHelp(const Program& program, const std::vector<const Command*>& path);

// The help flag the parser adds to every command.
const Flag& HelpFlag();

// The help text of a flag, with "(default: X)" where the default is worth showing.
std::string FlagHelpText(const Flag& flag);

// Placeholder of a value in help texts: "STRING", "INT", "VALUE,...", "PATH".
std::string Placeholder(ValueKind kind);

// The arguments of `command` as the help shows them: " <name> <path>", " [<email> [<password>]]".
std::string ArgsSummary(const Command& command);

}  // namespace orvctl::cli
