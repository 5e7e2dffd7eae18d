/*
 * Describes the `init` and `validate` commands as data: names, help, flags, arguments and
 * callbacks. The flags and arguments point at fields of an options object, and the callbacks read
 * the same object, so parsed values have to be stored before the callbacks run. `env` is captured
 * by reference and must outlive the returned commands.
 */
#include "orvctl/workspace/commands.h"

#include <memory>

#include "orvctl/workspace/init_cmd.h"
#include "orvctl/workspace/validate_cmd.h"

namespace orvctl::workspace {

base::Command InitCommand(const base::Env& env) {
  // Flags and arguments hold plain pointers into this object. The shared pointers captured by the
  // callbacks keep it alive after this function returns, so at least one callback must live as
  // long as those targets are used.
  auto cmd = std::make_shared<InitCmd>();
  return {
      .name = "init",
      .help = "Initialize the repository.",
      .group = "Repo Actions",
      .flags = {base::BoolFlag("no-templates", 'n', "Do not create templates.", &cmd->no_templates),
                base::BoolFlag("force", 'f',
                               "Force initialization. Removes any existent .orvane folder before "
                               "initialization.",
                               &cmd->force)},
      .args = {base::TextArg("workflow-name", "Name of the workflow to initialize.", false,
                             &cmd->workflow_name)},
      .before_resolve = [cmd, &env] { return cmd->BeforeResolve(env); },
      .run = [cmd, &env] { return cmd->Run(env); },
  };
}

base::Command ValidateCommand(const base::Env& env) {
  // owns_output reads these fields when it is called, so its answer counts only after parsing.
  // With --format json and the default output it is true; with --format json --output r.json, or
  // with the text format, it is false.
  auto cmd = std::make_shared<ValidateCmd>();
  return {
      .name = "validate",
      .aliases = {"v"},
      .help = "Validate the files in the repository.",
      .group = "Repo Actions",
      .flags = {base::TextFlag("format", 'F',
                               "Report format: text, json, github, gitlab or junit. Any but text "
                               "is the only output on standard output, unless --output names a "
                               "file.",
                               &cmd->format, "text"),
                base::NamingPath(base::TextFlag("output", 'o',
                                                "Write the report of --format to this file; the "
                                                "text goes to standard output. \"-\" is standard "
                                                "output.",
                                                &cmd->output, std::string(kStandardOutput)))},
      .args = {{.name = "path",
                .help = "Path (default: current directory )",
                .kind = base::ValueKind::kPathList,
                .default_value = ".",
                .target = &cmd->paths}},
      .before_resolve = [cmd, &env] { return cmd->BeforeResolve(env); },
      .run = [cmd, &env] { return cmd->Run(env); },
      .owns_output = [cmd] { return cmd->format != "text" && cmd->output == kStandardOutput; },
  };
}

}  // namespace orvctl::workspace
