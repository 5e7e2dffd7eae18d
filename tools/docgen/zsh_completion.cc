#include "tools/docgen/zsh_completion.h"

#include <fmt/core.h>

#include "orvctl/base/strings.h"

#include "tools/docgen/command_nodes.h"
#include "tools/docgen/shell_words.h"

namespace orvctl::docgen {

namespace {

// A description inside the brackets of an _arguments option entry.
std::string Bracketed(std::string_view text) {
  std::string out;
  for (char c : base::TrimSpace(text)) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A message or a name inside an _arguments or _describe entry, where ":" separates.
std::string ColonSafe(std::string_view text) { return base::ReplaceAll(text, ":", "\\:"); }

// "__orvctl" for the program, "__orvctl_files_add" for a command.
std::string FunctionName(const CommandNode& node) {
  return node.path.empty() ? "__orvctl" : "__orvctl_" + Identifier(node.path);
}

// The specifications of one flag: its long and short form, which exclude each other unless the
// flag may be repeated.
std::vector<std::string> FlagSpecs(const cli::Flag& flag) {
  std::string exclusion;
  if (flag.kind == cli::ValueKind::kStringList) {
    exclusion = "*";
  } else if (flag.short_name != 0) {
    exclusion = fmt::format("(-{} --{})", flag.short_name, flag.name);
  }
  std::string rest = "[" + Bracketed(cli::FlagHelpText(flag)) + "]";
  std::string short_form = flag.short_name != 0 ? std::string("-") + flag.short_name : "";
  std::string long_form = "--" + flag.name;
  if (TakesValue(flag)) {
    // "-p+": the value may follow in the same word; "--path=": after "=" or as the next word.
    short_form += short_form.empty() ? "" : "+";
    long_form += "=";
    rest += ":" + ColonSafe(flag.name) + ":" + (NamesPath(flag) ? "_files" : " ");
  }
  std::vector<std::string> specs{ShQuote(exclusion + long_form + rest)};
  if (!short_form.empty()) specs.push_back(ShQuote(exclusion + short_form + rest));
  return specs;
}

std::string ArgSpec(const cli::Arg& arg) {
  std::string action = NamesPath(arg) ? "_files" : " ";
  std::string prefix = base::TakesEveryWord(arg.kind) ? "*" : arg.required ? "" : ":";
  return ShQuote(fmt::format("{}:{}:{}", prefix, ColonSafe(arg.name), action));
}

std::string NodeFunction(const CommandNode& node, const std::vector<CommandNode>& nodes) {
  const cli::Command& command = *node.command;
  std::vector<std::string> specs;
  for (const cli::Flag* flag : node.flags) {
    for (auto& spec : FlagSpecs(*flag)) specs.push_back(std::move(spec));
  }
  if (command.children.empty()) {
    for (const auto& arg : command.args) specs.push_back(ArgSpec(arg));
  } else {
    specs.push_back(ShQuote(": :->command"));
    specs.push_back(ShQuote("*:: :->argument"));
  }
  std::string out = fmt::format("{}() {{\n", FunctionName(node));
  if (!command.children.empty()) {
    out += "  local curcontext=$curcontext state state_descr line ret=1\n";
    out += "  local -a commands\n  typeset -A opt_args\n";
  }
  out += "  _arguments -s -S";
  if (!command.children.empty()) out += " -C";
  for (const auto& spec : specs) out += " \\\n    " + spec;
  if (command.children.empty()) return out + "\n}\n\n";

  out += " && return 0\n  case $state in\n    command)\n      commands=(";
  for (const auto& child : command.children) {
    std::string help(base::TrimSpace(child.help));
    out += "\n        " + ShQuote(ColonSafe(child.name) + ":" + help);
    for (const auto& alias : child.aliases) {
      out += "\n        " + ShQuote(ColonSafe(alias) + ":" + help);
    }
  }
  out += "\n      )\n";
  out += fmt::format("      _describe -t commands {} commands && ret=0\n      ;;\n",
                     ShQuote(node.key + " command"));
  out += "    argument)\n      curcontext=${curcontext%:*:*}:" + Identifier(node.key) +
         "-$words[1]:\n      case $words[1] in\n";
  for (const auto& child : command.children) {
    std::string key = node.key + " " + child.name;
    std::string patterns = ShQuote(child.name);
    for (const auto& alias : child.aliases) patterns += " | " + ShQuote(alias);
    for (const auto& other : nodes) {
      if (other.key == key)
        out += fmt::format("        {}) {} && ret=0 ;;\n", patterns, FunctionName(other));
    }
  }
  if (!node.default_child.empty()) {
    // A word that names no sub-command goes to the default sub-command.
    for (const auto& other : nodes) {
      if (other.key == node.default_child) {
        out += fmt::format("        *) {} && ret=0 ;;\n", FunctionName(other));
      }
    }
  }
  out += "      esac\n      ;;\n  esac\n  return ret\n}\n\n";
  return out;
}

}  // namespace

std::string ZshCompletion(const cli::Program& program) {
  std::vector<CommandNode> nodes = CommandNodes(program);
  std::string out = "#compdef orvctl\n";
  out += "# zsh completion for orvctl; generated from its command tree, do not edit.\n\n";
  for (const auto& node : nodes) out += NodeFunction(node, nodes);
  out += FunctionName(nodes.front()) + " \"$@\"\n";
  return out;
}

}  // namespace orvctl::docgen
