/*
 * Flattens the command tree into a list that the document and completion generators can loop over.
 * The nodes point into the Program's own commands and flags, so it must outlive them and stay
 * unchanged.
 */
#include "tools/docgen/command_nodes.h"

namespace orvctl::docgen {

namespace {

// `inherited` is a copy, so flags added for one command never reach its siblings.
void collect(const cli::Command& command, const std::string& key, const std::string& path,
             std::vector<const cli::Flag*> inherited, std::vector<CommandNode>& nodes) {
  for (const auto& flag : command.flags) inherited.push_back(&flag);
  CommandNode node{.command = &command, .key = key, .path = path, .flags = inherited};
  // A flag of a default sub-command selects it, so it is accepted here as well.
  for (const cli::Command* below = &command; below->default_child >= 0;) {
    below = &below->children[static_cast<size_t>(below->default_child)];
    for (const auto& flag : below->flags) node.flags.push_back(&flag);
  }
  if (command.default_child >= 0) {
    node.default_child =
        key + " " + command.children[static_cast<size_t>(command.default_child)].name;
  }
  // Added before its children, so the root is always the first node.
  nodes.push_back(std::move(node));
  for (const auto& child : command.children) {
    // Passes `inherited`, not node.flags; otherwise a default sub-command would list its own flags
    // twice. For "add" below "files", key becomes "orvctl files add" and path "files add".
    collect(child, key + " " + child.name, path.empty() ? child.name : path + " " + child.name,
            inherited, nodes);
  }
}

}  // namespace

std::vector<CommandNode> CommandNodes(const cli::Program& program) {
  std::vector<CommandNode> nodes;
  collect(program.root, program.name, "", {&cli::HelpFlag()}, nodes);
  return nodes;
}

bool NamesPath(const cli::Arg& arg) {
  // names_path covers values that are paths although their kind does not say so.
  return arg.names_path || arg.kind == cli::ValueKind::kPath ||
         arg.kind == cli::ValueKind::kPathList;
}

bool NamesPath(const cli::Flag& flag) {
  return flag.names_path || flag.kind == cli::ValueKind::kPath;
}

bool TakesValue(const cli::Flag& flag) { return flag.kind != cli::ValueKind::kBool; }

}  // namespace orvctl::docgen
