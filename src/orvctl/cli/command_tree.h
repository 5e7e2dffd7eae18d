#pragma once

#include "orvctl/base/env.h"
#include "orvctl/cli/parser.h"
#include "orvctl/cli/version_cmd.h"
#include "orvctl/files/files_cmd.h"
#include "orvctl/jobs/job_request_cmd.h"
#include "orvctl/secrets/secrets_cmd.h"
#include "orvctl/service/login_cmd.h"
#include "orvctl/source/integration_cmd.h"
#include "orvctl/sync/synchronization_cmd.h"
#include "orvctl/workspace/init_cmd.h"
#include "orvctl/workspace/validate_cmd.h"

namespace orvctl::cli {

// The root record: the global flag and one record per command.
struct CLI {
  bool verbosity = false;
  service::LoginCmd login;
  VersionCmd version;
  workspace::InitCmd init;
  struct {
    source::IntegrationAddCmd add;
    source::IntegrationUpdateCmd update;
    source::IntegrationDeleteCmd del;
  } integration;
  sync::SynchronizationCmd synchronization;
  workspace::ValidateCmd validate;
  jobs::JobRequestCmd job;
  struct {
    files::addFilesCmd add;
    files::getFilesCmd get;
    files::updateFilesCmd update;
    files::deleteFilesCmd del;
  } files;
  struct {
    secrets::updateSecretsCmd update;
    secrets::getSecretsCmd get;
  } secrets;
};

// The whole command tree, bound to the fields of `cli`; commands run against `env`.
Program BuildProgram(const base::Env& env, CLI& cli);

}  // namespace orvctl::cli
