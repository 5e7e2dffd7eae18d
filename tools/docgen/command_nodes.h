#pragma once

#include <string>
#include <vector>

#include "orvctl/cli/parser.h"

namespace orvctl::docgen {

// One command of the tree as the generated documents and completion scripts see it.
struct CommandNode {
  const cli::Command* command = nullptr;
  // "orvctl", "orvctl files", "orvctl files add": the program name and the command names.
  std::string key;
  // The names after the program name, joined with blanks; empty for the program itself.
  std::string path;
  // Every flag the parser accepts here, as it looks them up: help, the flags of every command
  // from the root down to this one, then those of the default sub-commands below it.
  std::vector<const cli::Flag*> flags;
  // The key of the default sub-command, or empty.
  std::string default_child;
};

// The program and every command below it, depth first in declaration order.
std::vector<CommandNode> CommandNodes(const cli::Program& program);

// Whether the value of `arg` / `flag` names a local file or directory.
bool NamesPath(const cli::Arg& arg);
bool NamesPath(const cli::Flag& flag);

// Whether `flag` takes a value (every kind but bool does).
bool TakesValue(const cli::Flag& flag);

}  // namespace orvctl::docgen
