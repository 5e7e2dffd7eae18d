#include "orvctl/source/integration_cmd.h"

#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/source/check_projects.h"
#include "orvctl/source/integration_data.h"
#include "orvctl/source/projects_api.h"
#include "orvctl/source/redirect.h"

namespace orvctl::source {

namespace {

IntegrationSettings settingsOf(const IntegrationFlags& flags) {
  return {.github_installation_id = flags.github_installation_id,
          .gitlab_token = flags.gitlab_auth,
          .gerrit_auth = flags.gerrit_auth,
          .http = flags.http,
          .port = flags.port};
}

// Prints the projects that are shown to users as "<n>: <url>", counting from 1.
void printProjects(const base::Env& env, const std::vector<api::Project>& listed) {
  for (size_t i = 0; i < listed.size(); ++i) {
    *env.out << fmt::format("{}: {}\n", i + 1, base::ShowControls(listed[i].vcs_reference.url));
  }
}

// What add and update start with: the authorisation, then the reference built from the flags.
struct Prepared {
  api::AuthToken token;
  IntegrationData data;
};
Result<Prepared> prepare(api::RunSession& session, const IntegrationFlags& flags) {
  auto token = session.Token();
  if (!token) return Fail(token.error());
  auto data = GetIntegrationData(session.env(), flags.source, flags.remote, settingsOf(flags));
  if (!data) return Fail(data.error());
  return Prepared{std::move(*token), std::move(*data)};
}

Status addProject(api::RunSession& session, const base::Deadline& deadline,
                  const api::AuthToken& token, const IntegrationData& data, bool is_public) {
  const base::Env& env = session.env();
  auto added = AddProject(session, deadline, token, data.references, is_public);
  if (!added) return FailWrap("failed to set up integration", added.error());
  if (added->code != 201) {
    return Fail(fmt::format("failed to set up integration: {}", added->error));
  }
  base::PrintColored(env, base::Color::kGreen,
                     fmt::format("Successfully set up integration with {}.\n",
                                 base::ShowControls(data.canonical_source)));
  return RedirectUser(env, data.canonical_source);
}

}  // namespace

Result<api::Project> getProject(api::RunSession& session, const base::Deadline& deadline,
                                const api::AuthToken& token, std::string_view verb) {
  const base::Env& env = session.env();
  auto projects = GetProjects(session, deadline, token);
  if (!projects) return FailWrap("failed to get existing projects", projects.error());
  if (projects->code != 200) {
    return Fail(fmt::format("failed to get existing projects: {}", projects->error));
  }
  if (projects->data.empty()) return Fail("no projects found");
  auto listed = ListedProjects(projects->data);
  *env.out << fmt::format("Select the project to {}:\n", verb);
  printProjects(env, listed);
  env.out->flush();
  auto index = base::ReadNumber(env);
  if (!index) return Fail("failed to read input");
  if (*index < 1 || *index > static_cast<std::int64_t>(listed.size())) {
    return Fail(fmt::format("invalid index, must be between 1 and {}", listed.size()));
  }
  return listed[static_cast<size_t>(*index - 1)];
}

Status IntegrationAddCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  auto deadline = base::Deadline::None();
  auto prepared = prepare(session, *this);
  if (!prepared) return Fail(prepared.error());
  const auto& [token, data] = *prepared;
  auto projects = GetProjects(session, deadline, token);
  if (!projects) return Fail(projects.error());
  if (projects->code != 200) {
    return Fail(fmt::format("failed to get existing projects: {}", projects->error));
  }
  auto existing = CheckProjects(data.canonical_source, projects->data);
  if (!existing) return FailWrap("failed to check existing projects", existing.error());
  if (*existing) {
    *env.out << "This remote is already integrated with an project. These are the existing "
                "projects:\n";
    printProjects(env, ListedProjects(projects->data));
    *env.out << "To modify an existing project, please use the 'integration update' command.\n";
    env.out->flush();
    return Ok();
  }
  return addProject(session, deadline, token, data, public_);
}

Status IntegrationUpdateCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  auto deadline = base::Deadline::None();
  auto prepared = prepare(session, *this);
  if (!prepared) return Fail(prepared.error());
  const auto& [token, data] = *prepared;
  auto project = getProject(session, deadline, token, "update");
  if (!project) return Fail(project.error());
  auto updated =
      UpdateProject(session, deadline, token, project->id.String(), data.references, public_);
  if (!updated) return FailWrap("failed to update project", updated.error());
  if (updated->code != 200) {
    return Fail(fmt::format("failed to update project: {}", updated->error));
  }
  base::PrintColored(env, base::Color::kGreen, "Successfully updated project.\n");
  return RedirectUser(env, data.canonical_source);
}

Status IntegrationDeleteCmd::Run(api::RunSession& session) const {
  const base::Env& env = session.env();
  auto deadline = base::Deadline::None();
  auto token = session.Token();
  if (!token) return Fail(token.error());
  auto project = getProject(session, deadline, *token, "delete");
  if (!project) return Fail(project.error());
  *env.out << fmt::format("Are you sure you want to delete project {}? (y/n)\n",
                          base::ShowControls(project->vcs_reference.url));
  env.out->flush();
  auto answer = base::ReadWord(env);
  if (!answer) return Fail(fmt::format("failed to read input: {}", answer.error().message()));
  if (!base::IsYes(*answer)) return Ok();
  auto deleted = DeleteProject(session, deadline, *token, project->id.String());
  if (!deleted) return FailWrap("failed to delete project", deleted.error());
  if (deleted->code != 200) {
    return Fail(fmt::format("failed to delete project: {}", deleted->error));
  }
  base::PrintColored(env, base::Color::kGreen, "Successfully deleted project.\n");
  return Ok();
}

namespace {

std::vector<base::Flag> integrationFlags(IntegrationFlags& f) {
  return {
      base::BoolFlag("public", 'p', "Make the project publicly accesible.", &f.public_),
      base::TextFlag("source", 's', "Git source to be synchronized.", &f.source),
      base::TextFlag("remote", 'r', "Remote if origin is not used.", &f.remote),
      base::IntFlag("github-installation-id", 'i',
                    " Manually set GitHub installation ID to use for the project. (will be set "
                    "automatically on first synchronization)",
                    &f.github_installation_id),
      base::TextFlag("gitlab-auth", 'a', "Access token for a gitlab source", &f.gitlab_auth),
      base::TextFlag("gerrit-auth", 'g',
                     "Gerrit web-authentication to use for the project (username:password).",
                     &f.gerrit_auth),
      base::BoolFlag("http", 'H', "Use HTTP instead of HTTPS (unsupported by github)", &f.http),
      base::IntFlag("port", 'P',
                    "Port to use for the HTTP connection, default is 80 for HTTP, 443 for HTTPS.",
                    &f.port),
  };
}

}  // namespace

base::Command IntegrationCommand(api::RunSession& session) {
  auto add = std::make_shared<IntegrationAddCmd>();
  auto update = std::make_shared<IntegrationUpdateCmd>();
  auto del = std::make_shared<IntegrationDeleteCmd>();
  return {
      .name = "integration",
      .aliases = {"int"},
      .help = "Manage projects integrated via a Version-Control-System",
      .group = "Repo Actions",
      .children =
          {
              {.name = "add",
               .help = "Add a new project to the CI. Lists all projects if already integrated.",
               .flags = integrationFlags(*add),
               .run = [add, &session] { return add->Run(session); }},
              {.name = "update",
               .help = "Update a project integrated with the CI.",
               .flags = integrationFlags(*update),
               .run = [update, &session] { return update->Run(session); }},
              {.name = "delete",
               .help = "Delete a project integrated with the CI.",
               .run = [del, &session] { return del->Run(session); }},
          },
      .default_child = 0,
  };
}

}  // namespace orvctl::source
