#pragma once

// A small declarative command-line parser. Its messages, exit statuses, default subcommands and
// help layout are part of orvctl's interface; general parsers (CLI11 among them) word their
// errors and order their checks differently, so we keep our own.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orvctl/base/env.h"
#include "orvctl/base/error.h"

namespace orvctl::cli {

enum class ValueKind {
  kBool,        // --flag, --flag=true|1|yes|false|0|no
  kString,      // --flag VALUE
  kInt64,       // --flag 42
  kStringList,  // --flag a,b --flag c
  kPath,        // made absolute: "~/" joined to home, relative joined to the working directory
  kMap,         // key=value words, consuming every remaining positional word
};

// Where a parsed value lands: the variable of the kind's type (a kString or kPath value in a
// string, a kStringList one in a vector, a kMap one in a map), or nothing.
using Binding = std::variant<std::monostate, bool*, std::string*, std::int64_t*,
                             std::vector<std::string>*, std::map<std::string, std::string>*>;

struct Flag {
  std::string name;  // long name, without "--"
  char short_name = 0;
  std::string help;
  ValueKind kind = ValueKind::kString;
  std::string default_value;  // text form, converted like a given value
  // The value names a local file or directory (shell completion offers paths).
  bool names_path = false;
  Binding target;
};

struct Arg {
  std::string name;
  std::string help;
  bool required = false;
  ValueKind kind = ValueKind::kString;
  std::string default_value;
  // The value names a local file or directory (shell completion offers paths); kPath implies it.
  bool names_path = false;
  Binding target;
};

struct Command {
  std::string name;
  std::vector<std::string> aliases;
  std::string help;
  std::string group;  // help section title; empty for subcommands of a group
  std::vector<Flag> flags;
  std::vector<Arg> args;
  std::vector<Command> children;
  int default_child = -1;  // index into children, or -1
  // Pre-check, run before the given values are applied.
  std::function<Status()> before_resolve;
  // The command itself; only leaves have one.
  std::function<Status()> run;
};

// The program: name, description and the root command (global flags and top-level commands).
struct Program {
  std::string name;
  std::string description;
  Command root;
};

enum class ParseStatus {
  kRun,            // `selected` is ready to run
  kHelp,           // help printed; exit 0
  kUsageError,     // command-line error printed; exit 80
  kPrecheckError,  // pre-check error printed; exit 1
};

struct ParseResult {
  ParseStatus status = ParseStatus::kRun;
  const Command* selected = nullptr;
};

// Parses `args` (without the program name) against `program`, printing help and errors as the
// outcome requires, and applies the values to the bound variables.
ParseResult Parse(const base::Env& env, const Program& program,
                  const std::vector<std::string>& args);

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
