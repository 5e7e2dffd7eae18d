#pragma once

// The declarative command tree: each subsystem declares its commands (flags, arguments, help,
// pre-check, run) with these records, and the front end assembles and parses them.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orvctl/base/error.h"

namespace orvctl::base {

enum class ValueKind {
  kBool,        // --flag, --flag=true|1|yes|false|0|no
  kString,      // --flag VALUE
  kInt64,       // --flag 42
  kStringList,  // --flag a,b --flag c
  kPath,        // made absolute: "~/" joined to home, relative joined to the working directory
  kMap,         // key=value words, consuming every remaining positional word
  kPathList,    // paths made absolute like kPath, consuming every remaining positional word
};

// Whether an argument of this kind takes every remaining positional word.
inline bool TakesEveryWord(ValueKind kind) {
  return kind == ValueKind::kMap || kind == ValueKind::kPathList;
}

// Where a parsed value lands: the variable of the kind's type (a kString or kPath value in a
// string, a kStringList or kPathList one in a vector, a kMap one in a map), or nothing.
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
  // Pre-check, run before the command (and before the given values are looked at).
  std::function<Status()> before_resolve;
  // The command itself; only leaves have one.
  std::function<Status()> run;
  // Whether the values given make the command's output a document that stands alone on
  // standard output (JSON, a report): the run then prints no banner and no colour, and its
  // errors go to standard error. Asked once the values are bound; unset means no.
  std::function<bool()> owns_output;
};

// A bool flag.
inline Flag BoolFlag(std::string name, char short_name, std::string help, bool* target) {
  return {.name = std::move(name),
          .short_name = short_name,
          .help = std::move(help),
          .kind = ValueKind::kBool,
          .target = target};
}

// A text flag with its default.
inline Flag TextFlag(std::string name, char short_name, std::string help, std::string* target,
                     std::string default_value = "") {
  return {.name = std::move(name),
          .short_name = short_name,
          .help = std::move(help),
          .kind = ValueKind::kString,
          .default_value = std::move(default_value),
          .target = target};
}

// A 64-bit integer flag.
inline Flag IntFlag(std::string name, char short_name, std::string help, std::int64_t* target) {
  return {.name = std::move(name),
          .short_name = short_name,
          .help = std::move(help),
          .kind = ValueKind::kInt64,
          .target = target};
}

// A positional text argument.
inline Arg TextArg(std::string name, std::string help, bool required, std::string* target) {
  return {.name = std::move(name),
          .help = std::move(help),
          .required = required,
          .kind = ValueKind::kString,
          .target = target};
}

// A flag or argument whose value names a local file or directory.
template <typename T>
T NamingPath(T item) {
  item.names_path = true;
  return item;
}

}  // namespace orvctl::base
