#include "orvctl/source/integration_cmd.h"

#include <ostream>

#include <fmt/core.h>

#include "orvctl/base/color.h"
#include "orvctl/base/deadline.h"
#include "orvctl/base/prompt.h"
#include "orvctl/base/strings.h"
#include "orvctl/service/authorization.h"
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
void printProjects(const base::Env& env, const std::vector<service::Project>& listed) {
  for (size_t i = 0; i < listed.size(); ++i) {
    *env.out << fmt::format("{}: {}\n", i + 1, base::ShowControls(listed[i].vcs_reference.url));
  }
}

// What add and update start with: the authorisation, then the reference built from the flags.
struct Prepared {
  service::AuthToken token;
  IntegrationData data;
};
Result<Prepared> prepare(const base::Env& env, const base::Deadline& deadline,
                         const IntegrationFlags& flags) {
  auto token = service::GetAuthorizationToken(env, deadline);
  if (!token) return Fail(token.error());
  auto data = GetIntegrationData(env, flags.source, flags.remote, settingsOf(flags));
  if (!data) return Fail(data.error());
  return Prepared{std::move(*token), std::move(*data)};
}

Status addProject(const base::Env& env, const base::Deadline& deadline, bool verbose,
                  const service::AuthToken& token, const IntegrationData& data, bool is_public) {
  auto added = AddProject(env, deadline, verbose, token, data.references, is_public);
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

Result<service::Project> getProject(const base::Env& env, const base::Deadline& deadline,
                                    bool verbose, const service::AuthToken& token,
                                    std::string_view verb) {
  auto projects = GetProjects(env, deadline, verbose, token);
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

Status IntegrationAddCmd::Run(const base::Env& env, bool verbose) const {
  auto deadline = base::Deadline::None();
  auto prepared = prepare(env, deadline, *this);
  if (!prepared) return Fail(prepared.error());
  const auto& [token, data] = *prepared;
  auto projects = GetProjects(env, deadline, verbose, token);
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
  return addProject(env, deadline, verbose, token, data, public_);
}

Status IntegrationUpdateCmd::Run(const base::Env& env, bool verbose) const {
  auto deadline = base::Deadline::None();
  auto prepared = prepare(env, deadline, *this);
  if (!prepared) return Fail(prepared.error());
  const auto& [token, data] = *prepared;
  auto project = getProject(env, deadline, verbose, token, "update");
  if (!project) return Fail(project.error());
  auto updated =
      UpdateProject(env, deadline, verbose, token, project->id.String(), data.references, public_);
  if (!updated) return FailWrap("failed to update project", updated.error());
  if (updated->code != 200) {
    return Fail(fmt::format("failed to update project: {}", updated->error));
  }
  base::PrintColored(env, base::Color::kGreen, "Successfully updated project.\n");
  return RedirectUser(env, data.canonical_source);
}

Status IntegrationDeleteCmd::Run(const base::Env& env, bool verbose) const {
  auto deadline = base::Deadline::None();
  auto token = service::GetAuthorizationToken(env, deadline);
  if (!token) return Fail(token.error());
  auto project = getProject(env, deadline, verbose, *token, "delete");
  if (!project) return Fail(project.error());
  *env.out << fmt::format("Are you sure you want to delete project {}? (y/n)\n",
                          base::ShowControls(project->vcs_reference.url));
  env.out->flush();
  auto answer = base::ReadWord(env);
  if (!answer) return Fail(fmt::format("failed to read input: {}", answer.error().message()));
  if (!base::IsYes(*answer)) return Ok();
  auto deleted = DeleteProject(env, deadline, verbose, *token, project->id.String());
  if (!deleted) return FailWrap("failed to delete project", deleted.error());
  if (deleted->code != 200) {
    return Fail(fmt::format("failed to delete project: {}", deleted->error));
  }
  base::PrintColored(env, base::Color::kGreen, "Successfully deleted project.\n");
  return Ok();
}

}  // namespace orvctl::source
