#include "tools/docgen/fish_completion.h"

#include <fmt/core.h>

#include "orvctl/base/strings.h"

#include "tools/docgen/command_nodes.h"
#include "tools/docgen/shell_words.h"

namespace orvctl::docgen {

namespace {

// The part of the script that does not depend on the tree.
constexpr std::string_view kStateFunctions =
    R"(# Prints the command that the words before the cursor select, then how many arguments it has.
function __orvctl_state
    set -l node orvctl
    set -l args 0
    set -l value 0
    set -l only_args 0
    for word in (commandline -opc)[2..-1]
        if test $value = 1
            set value 0
            continue
        end
        if test $only_args = 0
            if test "$word" = --
                set only_args 1
                continue
            else if string match -qr -- '^--.+=' $word
                continue
            else if string match -qr -- '^--.' $word
                __orvctl_value_flag $node $word; and set value 1
                continue
            else if string match -qr -- '^-[^0-9]' $word
                # Short flags grouped: one that takes a value takes the rest of the word or the next.
                set -l letters (string split '' -- (string sub -s 2 -- $word))
                for j in (seq (count $letters))
                    if __orvctl_value_flag $node -$letters[$j]
                        test $j = (count $letters); and set value 1
                        break
                    end
                end
                continue
            end
        end
        set -l child (__orvctl_child $node $word)
        if test -n "$child"
            set node $child
            set args 0
            continue
        end
        # A word that names no sub-command goes to the default sub-command.
        set -l default (__orvctl_default $node)
        while test -n "$default"
            set node $default
            set default (__orvctl_default $node)
        end
        set args (math $args + 1)
    end
    printf '%s\n' $node $args
end

# Whether the words before the cursor select the command $argv[1].
function __orvctl_at
    set -l state (__orvctl_state)
    test "$state[1]" = "$argv[1]"
end

# Whether the next argument of the command $argv[1] is at $argv[2] (from 0), or beyond with "+".
function __orvctl_arg_at
    set -l state (__orvctl_state)
    test "$state[1]" = "$argv[1]"; or return 1
    if string match -q -- '*+' $argv[2]
        test $state[2] -ge (string trim -r -c + -- $argv[2])
    else
        test $state[2] = $argv[2]
    end
end

)";

void AppendSwitch(std::string& out, std::string_view name, std::string_view comment,
                  std::string_view subject,
                  const std::vector<std::pair<std::vector<std::string>, std::string>>& arms,
                  bool status_only) {
  out += fmt::format("# {}\nfunction {}\n    switch {}\n", comment, name, subject);
  for (const auto& [patterns, result] : arms) {
    out += "        case";
    for (const auto& pattern : patterns) out += " " + FishQuote(pattern);
    out +=
        status_only ? "\n            return 0\n" : "\n            echo " + FishQuote(result) + "\n";
  }
  out += "    end\n";
  if (status_only) out += "    return 1\n";
  out += "end\n\n";
}

std::string Condition(std::string_view function, std::string_view key) {
  return FishQuote(fmt::format("{} {}", function, FishQuote(key)));
}

}  // namespace

std::string FishCompletion(const cli::Program& program) {
  std::vector<CommandNode> nodes = CommandNodes(program);
  using Arms = std::vector<std::pair<std::vector<std::string>, std::string>>;
  Arms children;
  Arms defaults;
  Arms value_flags;
  std::string completions;
  for (const auto& node : nodes) {
    const cli::Command& command = *node.command;
    std::string at = Condition("__orvctl_at", node.key);
    for (const auto& child : command.children) {
      std::vector<std::string> patterns{node.key + "/" + child.name};
      std::string help(base::TrimSpace(child.help));
      completions += fmt::format("complete -c orvctl -n {} -a {} -d {}\n", at,
                                 FishQuote(child.name), FishQuote(help));
      for (const auto& alias : child.aliases) {
        patterns.push_back(node.key + "/" + alias);
        completions += fmt::format("complete -c orvctl -n {} -a {} -d {}\n", at, FishQuote(alias),
                                   FishQuote(help));
      }
      children.emplace_back(std::move(patterns), node.key + " " + child.name);
    }
    if (!node.default_child.empty()) defaults.push_back({{node.key}, node.default_child});

    std::vector<std::string> takes_value;
    for (const cli::Flag* flag : node.flags) {
      std::string line = fmt::format("complete -c orvctl -n {}", at);
      if (flag->short_name != 0) line += " -s " + FishQuote(std::string(1, flag->short_name));
      line += " -l " + FishQuote(flag->name);
      if (TakesValue(*flag)) {
        // -r: a value follows; -F offers files for it, -f none.
        line += NamesPath(*flag) ? " -r -F" : " -r -f";
        takes_value.push_back(node.key + "/--" + flag->name);
        if (flag->short_name != 0) {
          takes_value.push_back(node.key + "/-" + std::string(1, flag->short_name));
        }
      }
      completions += line + " -d " + FishQuote(base::TrimSpace(cli::FlagHelpText(*flag))) + "\n";
    }
    if (!takes_value.empty()) value_flags.emplace_back(std::move(takes_value), "");

    for (size_t i = 0; i < command.args.size(); ++i) {
      if (!NamesPath(command.args[i])) continue;
      std::string position = std::to_string(i);
      if (base::TakesEveryWord(command.args[i].kind)) position += "+";
      completions += fmt::format(
          "complete -c orvctl -n {} -F\n",
          FishQuote(fmt::format("__orvctl_arg_at {} {}", FishQuote(node.key), position)));
    }
  }

  std::string out =
      "# fish completion for orvctl; generated from its command tree, do not edit.\n\n";
  AppendSwitch(out, "__orvctl_child", "Prints the sub-command of $argv[1] that $argv[2] names.",
               "\"$argv[1]/$argv[2]\"", children, false);
  AppendSwitch(out, "__orvctl_default", "Prints the default sub-command of $argv[1].", "$argv[1]",
               defaults, false);
  AppendSwitch(out, "__orvctl_value_flag", "Whether the flag $argv[2] of $argv[1] takes a value.",
               "\"$argv[1]/$argv[2]\"", value_flags, true);
  out += kStateFunctions;
  // Nothing but what is listed below: no file names where a command or a plain value goes.
  out += "complete -c orvctl -f\n";
  out += completions;
  return out;
}

}  // namespace orvctl::docgen
