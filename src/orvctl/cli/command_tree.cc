#include "orvctl/cli/command_tree.h"

namespace orvctl::cli {

namespace {

Flag BoolFlag(std::string name, char short_name, std::string help, bool* target) {
  return {.name = std::move(name),
          .short_name = short_name,
          .help = std::move(help),
          .kind = ValueKind::kBool,
          .target = target};
}

Flag TextFlag(std::string name, char short_name, std::string help, std::string* target,
              std::string default_value = "") {
  return {.name = std::move(name),
          .short_name = short_name,
          .help = std::move(help),
          .kind = ValueKind::kString,
          .default_value = std::move(default_value),
          .target = target};
}

Flag IntFlag(std::string name, char short_name, std::string help, std::int64_t* target) {
  return {.name = std::move(name),
          .short_name = short_name,
          .help = std::move(help),
          .kind = ValueKind::kInt64,
          .target = target};
}

Arg TextArg(std::string name, std::string help, bool required, std::string* target) {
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

std::vector<Flag> IntegrationFlagsOf(source::IntegrationFlags& f) {
  return {
      BoolFlag("public", 'p', "Make the project publicly accesible.", &f.public_),
      TextFlag("source", 's', "Git source to be synchronized.", &f.source),
      TextFlag("remote", 'r', "Remote if origin is not used.", &f.remote),
      IntFlag("github-installation-id", 'i',
              " Manually set GitHub installation ID to use for the project. (will be set "
              "automatically on first synchronization)",
              &f.github_installation_id),
      TextFlag("gitlab-auth", 'a', "Access token for a gitlab source", &f.gitlab_auth),
      TextFlag("gerrit-auth", 'g',
               "Gerrit web-authentication to use for the project (username:password).",
               &f.gerrit_auth),
      BoolFlag("http", 'H', "Use HTTP instead of HTTPS (unsupported by github)", &f.http),
      IntFlag("port", 'P',
              "Port to use for the HTTP connection, default is 80 for HTTP, 443 for HTTPS.",
              &f.port),
  };
}

}  // namespace

Program BuildProgram(const base::Env& env, CLI& cli) {
  const base::Env* e = &env;
  const bool* verbose = &cli.verbosity;

  Command login{
      .name = "login",
      .help = "Login to Orvane using email and password.",
      .group = "System",
      .flags = {TextFlag("token", 't',
                         "User or org API token; \"-\" reads it from standard input (one "
                         "trailing line end removed)",
                         &cli.login.token),
                TextFlag("api", 'a', "API endpoint URL", &cli.login.api, ORVCTL_DEFAULT_API)},
      .args = {TextArg("email", "Email address for login", false, &cli.login.email),
               TextArg("password",
                       "Password for login; read from standard input when not given (one "
                       "trailing line end removed)",
                       false, &cli.login.password)},
      .run = [e, verbose, &cli] { return cli.login.Run(*e, *verbose); },
  };

  Command version{
      .name = "version",
      .help = "Show version information.",
      .group = "System",
      .run = [e, &cli] { return cli.version.Run(*e); },
  };

  Command init{
      .name = "init",
      .help = "Initialize the repository.",
      .group = "Repo Actions",
      .flags = {BoolFlag("no-templates", 'n', "Do not create templates.", &cli.init.no_templates),
                BoolFlag("force", 'f',
                         "Force initialization. Removes any existent .orvane folder before "
                         "initialization.",
                         &cli.init.force)},
      .args = {TextArg("workflow-name", "Name of the workflow to initialize.", false,
                       &cli.init.workflow_name)},
      .before_resolve = [e, &cli] { return cli.init.BeforeResolve(*e); },
      .run = [e, &cli] { return cli.init.Run(*e); },
  };

  Command integration{
      .name = "integration",
      .aliases = {"int"},
      .help = "Manage projects integrated via a Version-Control-System",
      .group = "Repo Actions",
      .children =
          {
              {.name = "add",
               .help = "Add a new project to the CI. Lists all projects if already integrated.",
               .flags = IntegrationFlagsOf(cli.integration.add),
               .run = [e, verbose, &cli] { return cli.integration.add.Run(*e, *verbose); }},
              {.name = "update",
               .help = "Update a project integrated with the CI.",
               .flags = IntegrationFlagsOf(cli.integration.update),
               .run = [e, verbose, &cli] { return cli.integration.update.Run(*e, *verbose); }},
              {.name = "delete",
               .help = "Delete a project integrated with the CI.",
               .run = [e, verbose, &cli] { return cli.integration.del.Run(*e, *verbose); }},
          },
      .default_child = 0,
  };

  Command synchronization{
      .name = "synchronization",
      .aliases = {"sync"},
      .help = "Synchronize the repository with the CI.",
      .group = "Repo Actions",
      .flags = {NamingPath(TextFlag("path", 'p', "Path to the directory to synchronize.",
                                    &cli.synchronization.path, ".orvane")),
                TextFlag("remote", 'r', "Remote to synchronize with.", &cli.synchronization.remote,
                         "origin"),
                BoolFlag("force", 'f', "Force synchronization.", &cli.synchronization.force),
                BoolFlag("yes", 'y', "Synchronize without asking for confirmation.",
                         &cli.synchronization.yes),
                TextFlag("remote-url", 'u',
                         "The URL of the remote to use when it has several (one of them).",
                         &cli.synchronization.remote_url)},
      .before_resolve = [e, &cli] { return cli.synchronization.BeforeResolve(*e); },
      .run = [e, verbose, &cli] { return cli.synchronization.Run(*e, *verbose); },
  };

  Command validate{
      .name = "validate",
      .aliases = {"v"},
      .help = "Validate the files in the repository.",
      .group = "Repo Actions",
      .flags = {TextFlag("format", 'F',
                         "Report format: text, json, github, gitlab or junit. Any but text is "
                         "the only output on standard output, unless --output names a file.",
                         &cli.validate.format, "text"),
                NamingPath(TextFlag("output", 'o',
                                    "Write the report of --format to this file; the text goes "
                                    "to standard output. \"-\" is standard output.",
                                    &cli.validate.output,
                                    std::string(workspace::kStandardOutput)))},
      .args = {{.name = "path",
                .help = "Path (default: current directory )",
                .kind = ValueKind::kPathList,
                .default_value = ".",
                .target = &cli.validate.paths}},
      .before_resolve = [e, &cli] { return cli.validate.BeforeResolve(*e); },
      .run = [e, &cli] { return cli.validate.Run(*e); },
  };

  Command job{
      .name = "job",
      .aliases = {"j"},
      .help = "Run a job request with a given binary.",
      .group = "Repo Actions",
      .flags = {TextFlag("workflow", 'w',
                         "Name of the workflow to run. If none is provided, all workflows in the "
                         "current repo will be shown to select",
                         &cli.job.workflow),
                TextFlag("project", 'p',
                         "Name of the project. Only needs to be specificed if the workflow name "
                         "you want to select is duplicated in another project.",
                         &cli.job.project),
                {.name = "partial-tests",
                 .short_name = 't',
                 .help = "Select partial tests to run",
                 .kind = ValueKind::kStringList,
                 .target = &cli.job.partial_tests}},
      .args = {{.name = "binaries",
                .help = "Binaries as template-key=path, e.g. "
                        "Binary=./coreboot.rom;Data=./data.tar.gz",
                .kind = ValueKind::kMap,
                .target = &cli.job.binaries}},
      .run = [e, verbose, &cli] { return cli.job.Run(*e, *verbose); },
  };

  Command files{
      .name = "files",
      .aliases = {"f"},
      .help = "Manage files on the server.",
      .group = "Storage Management",
      .children =
          {
              {.name = "add",
               .help = "add files",
               .flags = {BoolFlag("config", 'c',
                                  "Create the storage configuration for the files without asking.",
                                  &cli.files.add.config),
                         BoolFlag("no-config", 'C',
                                  "Do not create the storage configuration, and do not ask.",
                                  &cli.files.add.no_config)},
               .args = {TextArg("name", "Name", true, &cli.files.add.name),
                        NamingPath(TextArg("path", "Path to files (archive/file)", true,
                                           &cli.files.add.path))},
               .run = [e, verbose, &cli] { return cli.files.add.Run(*e, *verbose); }},
              {.name = "get",
               .help = "get files",
               .flags = {BoolFlag("json", 0,
                                  "Print the file sets (or the one named) as one JSON document.",
                                  &cli.files.get.json)},
               .args = {TextArg("name", "File Name", false, &cli.files.get.name)},
               .run = [e, verbose, &cli] { return cli.files.get.Run(*e, *verbose); }},
              {.name = "update",
               .help = "update files",
               .flags = {TextFlag("name", 'n', "Name", &cli.files.update.name)},
               .args = {TextArg("files-name", "Files Name", true, &cli.files.update.files_name),
                        NamingPath(TextArg("path", "Path to files (archive/file)", true,
                                           &cli.files.update.path))},
               .run = [e, verbose, &cli] { return cli.files.update.Run(*e, *verbose); }},
              {.name = "delete",
               .help = "delete files",
               .args = {TextArg("files-name", "Files Name", true, &cli.files.del.files_name)},
               .run = [e, verbose, &cli] { return cli.files.del.Run(*e, *verbose); }},
          },
      .before_resolve = [e] { return files::FilesCmd::BeforeResolve(*e); },
  };

  Command secrets{
      .name = "secrets",
      .aliases = {"s"},
      .help = "Manage secrets of a workflow.",
      .group = "Secrets",
      .children =
          {
              {.name = "update",
               .help = "update secrets",
               .flags = {TextFlag("workflow", 'w', "Workflow Name", &cli.secrets.update.workflow),
                         TextFlag("project", 'p', "Project Name", &cli.secrets.update.project)},
               .args = {TextArg("key", "Key of the secret", true, &cli.secrets.update.key),
                        TextArg("value",
                                "Value of the secret; read from standard input when not given "
                                "(all of it, one trailing line end removed)",
                                false, &cli.secrets.update.value)},
               .run = [e, verbose, &cli] { return cli.secrets.update.Run(*e, *verbose); }},
              {.name = "get",
               .help = "get secrets",
               .flags = {TextFlag("workflow", 'w', "Workflow Name", &cli.secrets.get.workflow),
                         TextFlag("project", 'p', "Project Name", &cli.secrets.get.project),
                         BoolFlag("json", 0,
                                  "Print the workflow's record, with its secrets, as one JSON "
                                  "document; needs -w where a workflow would be asked for.",
                                  &cli.secrets.get.json)},
               .run = [e, verbose, &cli] { return cli.secrets.get.Run(*e, *verbose); }},
          },
  };

  Program program{.name = "orvctl", .description = "CLI tool of orvane"};
  program.root.flags = {BoolFlag("verbosity", 'v', "Verbose output", &cli.verbosity)};
  program.root.children = {std::move(login),       std::move(version),         std::move(init),
                           std::move(integration), std::move(synchronization), std::move(validate),
                           std::move(job),         std::move(files),           std::move(secrets)};
  return program;
}

}  // namespace orvctl::cli
