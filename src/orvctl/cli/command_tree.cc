/*
 * Assembles the command tree for one run from the parts each command's folder supplies, and binds
 * the global verbosity flag to the caller's record.
 */
#include "orvctl/cli/command_tree.h"

#include <utility>

#include "orvctl/cli/version_cmd.h"
#include "orvctl/files/files_cmd.h"
#include "orvctl/jobs/job_request_cmd.h"
#include "orvctl/jobs/results_cmd.h"
#include "orvctl/login/login_cmd.h"
#include "orvctl/secrets/secrets_cmd.h"
#include "orvctl/source/integration_cmd.h"
#include "orvctl/sync/synchronization_cmd.h"
#include "orvctl/workspace/commands.h"

namespace orvctl::cli {

Program BuildProgram(api::RunSession& session, CLI& cli) {
  const base::Env& env = session.env();
  Program program{.name = "orvctl", .description = "CLI tool of orvane"};
  // The flag keeps a pointer to this field and the parser writes through it, so `cli` must outlive
  // the parse.
  program.root.flags = {base::BoolFlag("verbosity", 'v', "Verbose output", &cli.verbosity)};
  // The order is visible to users: help lists commands in it within each group, and the error for
  // a missing command names the first five of these ten.
  program.root.children = {login::LoginCommand(session),
                           VersionCommand(env),
                           workspace::InitCommand(env),
                           source::IntegrationCommand(session),
                           sync::SynchronizationCommand(session),
                           workspace::ValidateCommand(env),
                           jobs::JobCommand(session),
                           jobs::ResultsCommand(session),
                           files::FilesCommand(session),
                           secrets::SecretsCommand(session)};
  return program;
}

}  // namespace orvctl::cli
