#include "orvctl/sync/synchronization.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include <fmt/core.h>

#include "orvctl/base/files.h"
#include "orvctl/base/progress.h"
#include "orvctl/source/check_projects.h"
#include "orvctl/source/git_config.h"
#include "orvctl/source/projects_api.h"
#include "orvctl/sync/backlink.h"
#include "orvctl/sync/sync_request.h"
#include "orvctl/sync/workspace_body.h"

namespace orvctl::sync {

namespace fs = std::filesystem;

namespace {

// `path` against the working directory when it is relative.
Result<fs::path> resolve(const base::Env& env, std::string_view path) {
  fs::path p(path);
  if (p.is_absolute()) return p;
  auto cwd = env.working_dir();
  if (!cwd) return Fail(cwd.error());
  return *cwd / p;
}

}  // namespace

Status validateDirectory(const base::Env& env, std::string_view path) {
  auto resolved = resolve(env, path);
  if (!resolved) {
    return FailWrap(fmt::format("error accessing directory {}", path), resolved.error());
  }
  std::error_code ec;
  auto status = fs::status(*resolved, ec);
  if (status.type() == fs::file_type::not_found) {
    return Fail(fmt::format("directory {} does not exist", path));
  }
  if (ec) {
    return FailWrap(fmt::format("error accessing directory {}", path),
                    Error(base::ErrnoText(ec.value())));
  }
  if (!fs::is_directory(status)) return Fail(fmt::format("{} is not a directory", path));
  return Ok();
}

Result<api::Project> findAssociatedProject(api::RunSession& session, const base::Deadline& deadline,
                                           const api::AuthToken& token,
                                           std::string_view remote_url) {
  auto projects = source::GetProjects(session, deadline, token);
  if (!projects) return Fail(projects.error());
  if (projects->code != 200) {
    return Fail(fmt::format("failed to get existing projects: {}", projects->error));
  }
  auto found = source::CheckProjects(remote_url, projects->data);
  if (!found) return FailWrap("failed to check existing projects", found.error());
  if (!*found) return Fail("your git repository is not integrated with any projects");
  return std::move(**found);
}

Status Synchronization(api::RunSession& session, std::string_view remote,
                       std::string_view remote_url, std::string_view path, std::string_view message,
                       const api::AuthToken& token, std::string_view hash) {
  const base::Env& env = session.env();
  auto deadline = base::Deadline::None();
  auto url = source::ParseGitConfig(env, remote.empty() ? "origin" : remote,
                                    {.chosen = remote_url, .hint = "choose it with --remote-url"});
  if (!url) return FailWrap("failed to parse git config", url.error());
  if (auto valid = validateDirectory(env, path); !valid) return valid;
  auto project = findAssociatedProject(session, deadline, token, *url);
  if (!project) return Fail(project.error());
  auto backlink = createBacklink(project->vcs_reference, hash);
  if (!backlink) return FailWrap("failed to create backlink", backlink.error());

  *env.out << "Starting synchronization with local data...\n";
  env.out->flush();
  auto resolved = resolve(env, path);
  if (!resolved) return FailWrap("error sending synchronization request", resolved.error());
  auto body = std::make_shared<WorkspaceBody>(env, *resolved, fs::path(path));
  std::string content_type = body->ContentType();
  auto progress = base::ProgressOnTerminal(env);
  body->SetProgress(progress);
  SyncQuery query{.commit_message = std::string(message),
                  .commit_hash = std::string(hash),
                  .backlink = *backlink};
  if (auto sent = Synchronization(session, deadline, project->id.String(), query, token,
                                  std::move(body), content_type, std::move(progress));
      !sent) {
    return FailWrap("error sending synchronization request", sent.error());
  }
  *env.out << "Synchronization request sent.\n";
  env.out->flush();
  return Ok();
}

}  // namespace orvctl::sync
