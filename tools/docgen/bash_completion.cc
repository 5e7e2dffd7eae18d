#include "tools/docgen/bash_completion.h"

#include <fmt/core.h>

#include "tools/docgen/command_nodes.h"
#include "tools/docgen/shell_words.h"

namespace orvctl::docgen {

namespace {

// The body of a function that sets REPLY by a case over `subject`: one arm per pattern list.
struct CaseArm {
  std::vector<std::string> patterns;  // unquoted texts
  std::string reply;
};

std::string CaseFunction(std::string_view name, std::string_view comment, std::string_view subject,
                         const std::vector<CaseArm>& arms) {
  std::string out = fmt::format("# {}\n{}() {{\n  case {} in\n", comment, name, subject);
  for (const auto& arm : arms) {
    std::string patterns;
    for (const auto& pattern : arm.patterns) {
      if (!patterns.empty()) patterns += " | ";
      patterns += ShQuote(pattern);
    }
    out += fmt::format("    {}) REPLY={} ;;\n", patterns, ShQuote(arm.reply));
  }
  out += "    *) REPLY= ;;\n  esac\n}\n\n";
  return out;
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += " ";
    out += word;
  }
  return out;
}

// The part of the script that does not depend on the tree: walking the words and completing.
constexpr std::string_view kCompleteFunction =
    R"(# _orvctl: completes the word at COMP_CWORD of COMP_WORDS into COMPREPLY.
_orvctl() {
  local REPLY cur=${COMP_WORDS[COMP_CWORD]} node=orvctl word i j args=0 value= only_args=
  COMPREPLY=()
  # Find the command the words before the cursor select, and how many arguments it has.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    # With "=" among COMP_WORDBREAKS, --flag=value arrives as three words.
    if [[ $word == = ]]; then value=1; continue; fi
    if [[ -n $value ]]; then value=; continue; fi
    if [[ -z $only_args ]]; then
      case $word in
        --) only_args=1; continue ;;
        --*=*) continue ;;
        --?*)
          __orvctl_value_flag "$node" "$word"
          [[ -n $REPLY ]] && value=1
          continue ;;
        -[0-9]*) ;;
        -?*)
          # Short flags grouped: a flag that takes a value takes the rest of the word or the next.
          for ((j = 1; j < ${#word}; j++)); do
            __orvctl_value_flag "$node" "-${word:j:1}"
            if [[ -n $REPLY ]]; then
              ((j == ${#word} - 1)) && value=1
              break
            fi
          done
          continue ;;
      esac
    fi
    __orvctl_child "$node" "$word"
    if [[ -n $REPLY ]]; then
      node=$REPLY
      args=0
      continue
    fi
    # A word that names no sub-command goes to the default sub-command.
    while __orvctl_default "$node"; [[ -n $REPLY ]]; do node=$REPLY; done
    args=$((args + 1))
  done

  # The value of a flag.
  local flag=
  if [[ $cur == = ]]; then
    flag=${COMP_WORDS[COMP_CWORD - 1]}
    cur=
  elif [[ -n $value ]]; then
    flag=${COMP_WORDS[COMP_CWORD - 1]}
    [[ $flag == = ]] && flag=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ -z $only_args && $cur == --*=* ]]; then
    __orvctl_value_flag "$node" "${cur%%=*}"
    [[ $REPLY == path ]] && __orvctl_paths "${cur#*=}" "${cur%%=*}="
    return 0
  fi
  if [[ -n $flag ]]; then
    __orvctl_value_flag "$node" "$flag"
    [[ $REPLY == path ]] && __orvctl_paths "$cur"
    return 0
  fi

  if [[ -z $only_args && $cur == -* ]]; then
    __orvctl_flags "$node"
    mapfile -t COMPREPLY < <(compgen -W "$REPLY" -- "$cur")
    return 0
  fi
  __orvctl_words "$node"
  if [[ -n $REPLY ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$REPLY" -- "$cur")
    return 0
  fi
  __orvctl_path_arg "$node" "$args" && __orvctl_paths "$cur"
  return 0
}

# __orvctl_paths WORD [PREFIX]: the files and directories that complete WORD, after PREFIX.
__orvctl_paths() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -P "${2-}" -- "$1")
}

complete -F _orvctl orvctl
)";

}  // namespace

std::string BashCompletion(const cli::Program& program) {
  std::vector<CommandNode> nodes = CommandNodes(program);
  std::vector<CaseArm> children;
  std::vector<CaseArm> words;
  std::vector<CaseArm> defaults;
  std::vector<CaseArm> flags;
  std::vector<CaseArm> value_flags;
  std::string path_args;
  for (const auto& node : nodes) {
    const cli::Command& command = *node.command;
    std::vector<std::string> offered;
    for (const auto& child : command.children) {
      CaseArm arm{.reply = node.key + " " + child.name};
      offered.push_back(child.name);
      arm.patterns.push_back(node.key + "/" + child.name);
      for (const auto& alias : child.aliases) {
        offered.push_back(alias);
        arm.patterns.push_back(node.key + "/" + alias);
      }
      children.push_back(std::move(arm));
    }
    if (!offered.empty()) words.push_back({{node.key}, Join(offered)});
    if (!node.default_child.empty()) defaults.push_back({{node.key}, node.default_child});

    std::vector<std::string> names;
    CaseArm takes_path{.reply = "path"};
    CaseArm takes_value{.reply = "value"};
    for (const cli::Flag* flag : node.flags) {
      std::vector<std::string> forms{"--" + flag->name};
      if (flag->short_name != 0) forms.push_back(std::string("-") + flag->short_name);
      names.insert(names.end(), forms.begin(), forms.end());
      if (!TakesValue(*flag)) continue;
      CaseArm& arm = NamesPath(*flag) ? takes_path : takes_value;
      for (const auto& form : forms) arm.patterns.push_back(node.key + "/" + form);
    }
    flags.push_back({{node.key}, Join(names)});
    if (!takes_path.patterns.empty()) value_flags.push_back(std::move(takes_path));
    if (!takes_value.patterns.empty()) value_flags.push_back(std::move(takes_value));

    for (size_t i = 0; i < command.args.size(); ++i) {
      if (!NamesPath(command.args[i])) continue;
      // An argument that takes every remaining word takes the later positions too.
      std::string_view test = base::TakesEveryWord(command.args[i].kind) ? "-ge" : "-eq";
      path_args +=
          fmt::format("    {}) [[ $2 {} {} ]] && return 0 ;;\n", ShQuote(node.key), test, i);
    }
  }

  std::string out =
      "# bash completion for orvctl; generated from its command tree, do not edit.\n\n";
  out += CaseFunction("__orvctl_child",
                      "__orvctl_child COMMAND WORD: REPLY is the sub-command WORD names, if any.",
                      "\"$1/$2\"", children);
  out += CaseFunction("__orvctl_words",
                      "__orvctl_words COMMAND: REPLY is the names and aliases of its sub-commands.",
                      "$1", words);
  out += CaseFunction("__orvctl_default",
                      "__orvctl_default COMMAND: REPLY is its default sub-command, if any.", "$1",
                      defaults);
  out += CaseFunction("__orvctl_flags", "__orvctl_flags COMMAND: REPLY is the flags it accepts.",
                      "$1", flags);
  out += CaseFunction(
      "__orvctl_value_flag",
      "__orvctl_value_flag COMMAND FLAG: REPLY is \"path\" or \"value\" when FLAG takes one.",
      "\"$1/$2\"", value_flags);
  out +=
      "# __orvctl_path_arg COMMAND INDEX: whether its argument at INDEX (from 0) names a path.\n"
      "__orvctl_path_arg() {\n  case $1 in\n" +
      path_args + "  esac\n  return 1\n}\n\n";
  out += kCompleteFunction;
  return out;
}

}  // namespace orvctl::docgen
